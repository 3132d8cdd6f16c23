#include "app/run.hpp"

int main(int argc, char** argv) { return pellux::app::run(argc, argv); }
