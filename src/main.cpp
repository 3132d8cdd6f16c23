#ifdef PELLUX_HAVE_APP
#include "app/run.hpp"
#endif

int main(int argc, char** argv) {
#ifdef PELLUX_HAVE_APP
  return pellux::app::run(argc, argv);
#else
  (void)argc;
  (void)argv;
  return 0;
#endif
}
