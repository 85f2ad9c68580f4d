/* Compiled as a freestanding C11 application: every public header, included
 * the way an application includes them. */
#include <Lcd.h>
#include <basetype.h>
#include <bitmap.h>
#include <dirent.h>
#include <egl.h>
#include <eglplatform.h>
#include <fcntl.h>
#include <gl.h>
#include <graphicsInit.h>
#include <message.h>
#include <mpoolinfo.h>
#include <ndk_decls.h>
#include <ndk_thunk_defs.h>
#include <openvg.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>
#include <vgu.h>

/* The cookies are words whose bytes in memory spell their names. */
#define BYTES_ARE(word, a, b, c, d)                                                   \
  (((word) & 0xFF) == (a) && (((word) >> 8) & 0xFF) == (b) && (((word) >> 16) & 0xFF) == (c) && \
   (((word) >> 24) & 0xFF) == (d))
_Static_assert(BYTES_ARE(PTHREAD_ATTR_COOKIE, 'A', 'T', 'T', 'R'), "ATTR");
_Static_assert(BYTES_ARE(PTHREAD_MUTEX_COOKIE, 'M', 'U', 'T', 'X'), "MUTX");
_Static_assert(BYTES_ARE(PTHREAD_COND_COOKIE, 'C', 'O', 'N', 'D'), "COND");
_Static_assert(BYTES_ARE(PTHREAD_CONDATTR_COOKIE, 'C', 'A', 'T', 'T'), "CATT");

/* The static initialisers fit their records and set the cookies. */
static pthread_mutex_t static_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t static_cond = PTHREAD_COND_INITIALIZER;
static pthread_once_t static_once = PTHREAD_ONCE_INIT;

/* The system's time_t is unsigned: dates after 2038 stay positive. */
_Static_assert((time_t)-1 > 0, "time_t is unsigned");
_Static_assert((mode_t)S_IFSEM == 0100000, "the file types fit the 16-bit st_mode");

void headers_c_check(void);
void headers_c_check(void) {
  (void)static_mutex;
  (void)static_cond;
  (void)static_once;
}
