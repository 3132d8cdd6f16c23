/*
 * Process entry point; all work happens in the launcher's run routine.
 */
#include "launcher/run.hpp"

int main(int argc, char** argv) { return pellux::launcher::run(argc, argv); }
