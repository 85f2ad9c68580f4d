/* The sample application: its arguments and environment, a ring of worker
 * threads that pass a message round through their input queues, a
 * thread-specific key whose destructor hands each worker back to the main
 * thread, and a log of what happened. It uses the system's public headers
 * only. */
#include <ndk_app.h>

#define WORKERS 3
#define BLOCK_SIZE 1024
#define EVENT_READY 99
#define EVENT_GO 100
#define EVENT_TOKEN 101
#define EVENT_DONE 102
#define BLOCK_COUNT_BYTES 4 /* the count in front of a block's strings */
#define MESSAGE_RECEIVED 0  /* what get_mesg answers for a whole message */
#define MESSAGE_POSTED 0    /* what post_mesg answers when the message is on its way */

static pthread_key_t worker_key;
static pthread_t main_thread;
static const char* worker_names[WORKERS] = {"first", "second", "third"};

/* The last thing a worker runs: its key's destructor tells the main thread
 * that the worker is through. */
static void hand_back(void* name) {
  log_printf(0, "demo: %s worker leaves its key", (const char*)name);
  message_t done = {0};
  done.Event = EVENT_DONE;
  post_mesg(main_thread, &done);
}

/* Says it is ready (its input queue exists once it runs), waits for the go
 * message, which names the next worker of the ring, and sends the token on;
 * and waits for the token of the previous worker, which may come first. */
static void* worker(void* arg) {
  int index = (int)(intptr_t)arg;
  pthread_setspecific(worker_key, worker_names[index]);

  message_t ready = {0};
  ready.Event = EVENT_READY;
  post_mesg(main_thread, &ready);
  int have_go = 0, have_token = 0;
  pthread_t token_from = 0;
  while (!have_go || !have_token) {
    message_t received;
    if (get_mesg(&received) != MESSAGE_RECEIVED) {
      log_printf(0, "demo: %s worker got no message (error %d)", worker_names[index], getlasterr());
      return 0;
    }
    if (received.Event == EVENT_TOKEN) {
      have_token = 1;
      token_from = received.SubMsg;
    } else if (received.Event == EVENT_GO && !have_go) {
      have_go = 1;
      message_t token = {0};
      token.Event = EVENT_TOKEN;
      token.SubMsg = pthread_self();
      if (post_mesg(received.Data[0], &token) != MESSAGE_POSTED) {
        log_printf(0, "demo: %s worker could not pass the token (error %d)", worker_names[index],
                   getlasterr());
        return 0;
      }
    }
  }
  log_printf(0, "demo: %s worker %x got the token of %x", worker_names[index], pthread_self(),
             token_from);
  return 0;
}

/* Logs each string of an argument or environment block: a 32-bit count, then
 * the strings one after another, each with its terminator. */
static void log_block(const char* what, char** block) {
  const char* bytes = (const char*)block;
  if (bytes == 0) return;
  uint32_t count = *(const uint32_t*)bytes;
  uint32_t at = BLOCK_COUNT_BYTES;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t end = at;
    while (end < BLOCK_SIZE && bytes[end] != '\0') ++end;
    if (end >= BLOCK_SIZE) break; /* no terminator inside the block */
    log_printf(0, "demo: %s %u: %s", what, i, bytes + at);
    at = end + 1;
  }
}

void ndk_main(void) {
  log_block("argument", thread_get_args());
  log_block("environment", thread_get_env());
  log_printf(0, "demo: starting %d workers", WORKERS);
  if (pthread_key_create(&worker_key, hand_back) != 0) {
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
    if (get_mesg(&m) == MESSAGE_RECEIVED && m.Event == EVENT_READY) ++ready;
  }
  for (int i = 0; i < WORKERS; ++i) {
    message_t go = {0};
    go.Event = EVENT_GO;
    go.Data[0] = ids[(i + 1) % WORKERS];
    post_mesg(ids[i], &go);
  }
  /* Each worker hands back by message as it ends, so the main thread never
   * joins a thread that may already have left the thread table. */
  for (int done = 0; done < WORKERS;) {
    message_t m;
    if (get_mesg(&m) == MESSAGE_RECEIVED && m.Event == EVENT_DONE) ++done;
  }
  log_printf(0, "demo: all %d workers done", WORKERS);
}
