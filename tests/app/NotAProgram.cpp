// A library, signed like the game, that the shell cannot start as a program.
extern "C" __declspec(dllexport) int NotAProgram() { return 0; }
