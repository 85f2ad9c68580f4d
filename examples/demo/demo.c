/* The sample application: a ring of worker threads that pass a message round
 * through their input queues, a thread-specific key with a destructor, and a
 * log of what happened. It uses the system's public headers only. */
#include <ndk_app.h>

#define WORKERS 3
#define EVENT_READY 99
#define EVENT_GO 100
#define EVENT_TOKEN 101

static pthread_key_t worker_key;
static pthread_t main_thread;
static const char* worker_names[WORKERS] = {"first", "second", "third"};

static void forget_worker(void* name) {
  log_printf(0, "demo: %s worker leaves its key", (const char*)name);
}

/* Says it is ready (its input queue exists once it runs), then handles two
 * messages in whatever order they come: the go message, which names the next
 * worker of the ring and makes it send its token on, and the token of the
 * previous worker. */
static void* worker(void* arg) {
  int index = (int)(intptr_t)arg;
  pthread_setspecific(worker_key, worker_names[index]);

  message_t ready = {0};
  ready.Event = EVENT_READY;
  post_mesg(main_thread, &ready);

  int sent = 0, received = 0;
  pthread_t from = 0;
  while (!sent || !received) {
    message_t m;
    if (get_mesg(&m) != 0) {
      log_printf(0, "demo: %s worker could not read its queue (error %d)", worker_names[index],
                 getlasterr());
      return 0;
    }
    if (m.Event == EVENT_GO) {
      message_t token = {0};
      token.Event = EVENT_TOKEN;
      token.SubMsg = pthread_self();
      if (post_mesg(m.Data[0], &token) != 0) {
        log_printf(0, "demo: %s worker could not pass the token (error %d)", worker_names[index],
                   getlasterr());
        return 0;
      }
      sent = 1;
    } else if (m.Event == EVENT_TOKEN) {
      from = m.SubMsg;
      received = 1;
    }
  }
  log_printf(0, "demo: %s worker %x got the token of %x", worker_names[index], pthread_self(), from);
  return 0;
}

void ndk_main(void) {
  log_printf(0, "demo: starting %d workers", WORKERS);
  if (pthread_key_create(&worker_key, forget_worker) != 0) {
    log_printf(0, "demo: no thread-specific key");
    return;
  }
  main_thread = pthread_self();
  pthread_t ids[WORKERS];
  for (int i = 0; i < WORKERS; ++i) {
    int r = pthread_create(&ids[i], 0, worker, (void*)(intptr_t)i);
    if (r != 0) {
      log_printf(0, "demo: could not create a worker (error %d)", r);
      return;
    }
  }
  /* A thread's input queue exists once the thread runs: wait until all are ready. */
  for (int ready = 0; ready < WORKERS;) {
    message_t m;
    if (get_mesg(&m) == 0 && m.Event == EVENT_READY) ++ready;
  }
  for (int i = 0; i < WORKERS; ++i) {
    message_t go = {0};
    go.Event = EVENT_GO;
    go.Data[0] = ids[(i + 1) % WORKERS];
    post_mesg(ids[i], &go);
  }
  /* A worker that has already ended has left the thread table: its join
   * answers 78 (no such thread). */
  for (int i = 0; i < WORKERS; ++i) {
    int r = pthread_join(ids[i], 0);
    if (r != 0 && r != 78) log_printf(0, "demo: join of %x failed (error %d)", ids[i], r);
  }
  log_printf(0, "demo: all %d workers done", WORKERS);
}
