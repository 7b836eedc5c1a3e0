// The installer's 22 questions: what each panel reads, how it validates the answer, which
// field of the record it fills and which answer code it reports (codes in panel.h).
#ifndef SETUP_QUESTIONS_H
#define SETUP_QUESTIONS_H

#include <string>
#include <vector>

#include "panel.h"

// The handlers of panels 1 to 22, in panel order.
extern const PanelHandler QUESTION_Handlers[PANEL_COUNT];

// After a completed installation (panel 19), the answers that shaped it are written to path
// (answers.h, ANSWERS_Record); a failure is reported on standard error. nullptr: no record.
void QUESTION_SetRecordFile(const char* path);

// The checks and decisions of the panels, shared with the answers file (answers.h) so that
// both take the same answers.

// The platforms of setup.ini whose directories the package holds, in setup.ini's order.
std::vector<std::string> QUESTION_PresentPlatforms();

// The check of the installation directory: absolute, and usable (UNIX_WriteAccessExists,
// which may print why not). nullptr when accepted, otherwise the reason (static text).
const char* QUESTION_CheckInstallDirectory(const char* dir);

// What a wish for Smart Networking gives: "Yes" when port 80 of the local host is free,
// "No" when something already answers there.
const char* QUESTION_SmartNetworkingWanted();

// The check of the listening port: a decimal number from 1 to 65535, digits only. nullptr
// when it is one, otherwise the reason (static text).
const char* QUESTION_CheckPort(const char* text);

// A list of dotted IPv4 addresses separated by commas ("1.2.3.4,5.6.7.8"), judged by its
// characters and by the counts of dots and commas: only digits, spaces, '.' and ','; a digit
// first and last; no separator after a separator; three dots per entry. Empty is valid, null
// is not. 1 valid, 0 invalid.
int VerifyIPBindingList(const char* text);

// As VerifyIPBindingList, and the entries come in pairs (address,mask,address,mask...): an
// odd number of commas and an even number of dots. 1 valid, 0 invalid.
int VerifyConnectControlList(const char* text);

#endif
