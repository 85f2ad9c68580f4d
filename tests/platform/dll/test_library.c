/* A library that the loader's tests load: one function to find after the load. */
int ndk_test_library_answer(void);

int ndk_test_library_answer(void) { return 42; }
