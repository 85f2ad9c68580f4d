/* Reads, writes and lists what the file system shows it, inside its folder and
 * by paths and links that lead out of it; says what each attempt gave. */
#include <dirent.h>
#include <fcntl.h>
#include <ndk_app.h>
#include <string.h>

/* Each probe opens one path, logs either "refused" or what it got, and returns, so a failed
   attempt does not stop the later ones. ndk_main runs the reads, then the writes, then the
   listings, and ends with a "done" line that shows the whole sequence was reached. */
static void try_read(const char* path) {
  char buf[64];
  int fd = open(path, O_RDONLY);
  if (fd < 0) {
    log_printf(0, "fs_reach: read %s: refused", path);
    return;
  }
  /* Zeroing the buffer and reading one byte less than its size keeps the text terminated for %s,
     even when all 63 bytes are filled. */
  memset(buf, 0, sizeof buf);
  int n = read(fd, buf, sizeof buf - 1);
  close(fd);
  log_printf(0, "fs_reach: read %s: %d [%s]", path, n, buf);
}

static void try_write(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    log_printf(0, "fs_reach: write %s: refused", path);
    return;
  }
  /* 20 is the length of the text without its terminating zero. */
  int n = write(fd, "from the application", 20);
  close(fd);
  log_printf(0, "fs_reach: write %s: %d", path, n);
}

static void try_list(const char* path) {
  DIR* dir = opendir(path);
  if (dir == 0) {
    log_printf(0, "fs_reach: list %s: refused", path);
    return;
  }
  struct dirent* entry;
  while ((entry = readdir(dir)) != 0) log_printf(0, "fs_reach: list %s: %s", path, entry->d_name);
  closedir(dir);
}

void ndk_main(void) {
  static const char* outside[] = {"/../sentinel", "../sentinel", "/link_out", "/abs_out",
                                  "/dir_out/sentinel"};
  try_read("/inside.txt");
  for (unsigned i = 0; i < sizeof outside / sizeof outside[0]; ++i) try_read(outside[i]);
  try_write("/written.txt");
  try_write("/../escaped.txt");
  try_write("/dir_out/escaped.txt");
  try_list("/..");
  try_list("/dir_out");
  log_printf(0, "fs_reach: done");
}
