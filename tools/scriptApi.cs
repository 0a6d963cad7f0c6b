// Prints the script API reference between two marker lines; `bash tools/tamberlock docs` runs it
// and keeps what lies between them as docs/script-api.md.
echo("<!-- script-api -->");
echo("# Script API reference");
echo("");
echo("Every console function and engine class of the program, as `dumpConsoleFunctions()` and");
echo("`dumpConsoleClasses()` print them in a running game. This file is generated: after adding or");
echo("changing a console function, method or field, run `bash tools/tamberlock docs`.");
echo("");
dumpConsoleFunctions();
dumpConsoleClasses();
echo("<!-- end of script-api -->");
quit();
