// Exit statuses of plughost.
#ifndef PLUGHOST_PLUGHOST_EXIT_H
#define PLUGHOST_PLUGHOST_EXIT_H

enum PlughostExit {
  kExitOk = 0,
  kExitFileFailed = 1,   // the file did not open, did not parse, or gave bad packets
  kExitUsage = 1,        // wrong usage; the message on standard error tells which
  kExitWriteFailed = 1,  // the output could not be written (a message says so)
  kExitPluginFailed = 3  // the plug-in cannot be loaded or lacks a symbol
};

#endif
