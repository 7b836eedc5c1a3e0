// The file-system mode of plughost: loads page plug-ins against an PageHost and serves their
// pages over HTTP on 127.0.0.1, each under its short name (/<short name>/<path>), with the
// images the pages refer to under /Admin/. A shutdown requested through the information
// control is reported on standard output and ends the serving. A path that holds a NUL byte
// (escaped as %00) never reaches a plug-in or the images folder: it is answered 400. Only
// image files are served from the images folder. A shutdown confirmation that a browser marks
// as coming from another site is answered 403. Each connection carries one request, which
// must arrive whole within a few seconds; the port is never shared with another server.
#ifndef PLUGHOST_HTTP_SERVE_H
#define PLUGHOST_HTTP_SERVE_H

// Command line (argv[0] is the mode name):
//   [--port N] [--images DIR] [--info FILE] [--set KEY=VALUE]... PLUGIN.so...
// PLUGIN is a path or a bare plug-in name. Returns the exit status: 0 after a shutdown
// request or a stop signal (SIGINT, SIGTERM), 1 when the port cannot be bound or the images
// directory is missing, 2 for a bad command line, 3 when a plug-in cannot be loaded or
// refuses the handshake.
int serve_main(int argc, char** argv);

#endif
