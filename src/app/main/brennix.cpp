/*
 * Hands the command line to run_application and returns its result as exit status.
 */
#include "app/Application.h"

int main(int argc, char** argv) { return brennix::app::run_application(argc, argv); }
