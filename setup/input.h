// Reading the operator's answers.
//
// An answer is one line of input: characters up to a newline or the end of input, at most
// INPUT_MAX_ANSWER of them; the newline is not stored. When a line is longer, reading stops
// after the INPUT_MAX_ANSWER-th character and the rest of the line is left unread, so it
// becomes the beginning of the next answer. Input is read one byte at a time, so nothing
// beyond the answer is taken from the descriptor (programs started later see the rest).
#ifndef SETUP_INPUT_H
#define SETUP_INPUT_H

#include <cstdio>

const int INPUT_MAX_ANSWER = 80;

// Returned by the classifying readers, instead of a code, when the input has ended.
const int INPUT_END_OF_INPUT = -1000;

// Where answers are read from; standard input unless a test sets another stream (not owned).
void INPUT_SetSource(FILE* source);

// Reads an answer into buffer (at least INPUT_MAX_ANSWER + 1 bytes). Returns its length, or
// -1 when the input had ended before anything was read (buffer then holds ""). When the line
// was cut, prints a line telling the operator so (the rest becomes the next answer).
int GetInput(char* buffer);
// The same as GetInput; used for the address lists.
int GetLargeInput(char* buffer);

// Reads an answer like GetInput but prints nothing: for answers that are never shown (the
// caller tells the operator about a cut answer itself, see INPUT_DropRestOfCutLine).
int GetSecretInput(char* buffer);

// When the last answer was cut at INPUT_MAX_ANSWER characters, reads and drops the rest of
// its line, so that it never becomes the next answer, and returns true; otherwise does
// nothing and returns false.
bool INPUT_DropRestOfCutLine();

// Reads an answer into buffer and classifies it: empty 0; exactly one character that is n,
// p, f, h or x in either case: that letter in upper case; one other character 0; two or more
// characters 'N'. INPUT_END_OF_INPUT when the input has ended.
int GetInputCode(char* buffer);

// Reads an answer into buffer and classifies it: one character p, x or h in either case: the
// letter in upper case; two or more characters: code; anything else 0. INPUT_END_OF_INPUT
// when the input has ended.
int GetTextInputCode(char* buffer, int code);

// Prints the default indicator " (Default: value) ", or " (Default: <none>) " for an empty
// value.
void SetInput(const char* value);

#endif
