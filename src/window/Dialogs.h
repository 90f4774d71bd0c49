// The plain message box: no icon, one OK button, captioned with the application title.
#pragma once
#include <string>

void ShowMessage(const std::string& text);
