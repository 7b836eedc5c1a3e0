// plughost's command line: the table of modes with their usage and help texts, the help,
// the version and the usage errors. Shared by the plughost program, which answers these
// itself, and plughost-host, which runs the modes.
#ifndef TOOLS_PLUGHOST_MODE_TABLE_H
#define TOOLS_PLUGHOST_MODE_TABLE_H

// Runs mode `name` with argc/argv of the mode (argv[0] is the mode name); returns the exit
// status.
using RunModeFn = int (*)(const char* name, int argc, char** argv);

// plughost's main: no mode, --help, --version, an unknown option or mode are answered here
// (help on standard output, status 0; usage errors on standard error, status 1); the
// `help` mode too. Any other known mode is passed to run_mode.
int plughost_main(int argc, char** argv, RunModeFn run_mode);

#endif
