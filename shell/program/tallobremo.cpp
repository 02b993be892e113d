// The executable: start-up runs the program on the company in the working directory.
#include "shell/startup.h"

int main(int argc, char** argv) { return tb::shell::ProgramStartup(argc, argv); }
