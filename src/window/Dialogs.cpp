/*
 * Passes the text to the application object's modal box, with the main form as owner once there is
 * one.
 */
#include "Dialogs.h"

#include "Forms.h"

void ShowMessage(const std::string& text) { Application->MessageBox(text, Application->Title(), MB_OK); }
