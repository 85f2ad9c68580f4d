/* An application that never ends by itself. */
#include <ndk_app.h>

void ndk_main(void) {
  for (;;) sleep(1);
}
