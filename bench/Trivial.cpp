// A program that does nothing: the yardstick for how long any start and end takes under Wine.
int main() { return 0; }
