// A loaded module with storage of its own for each thread, as the client
// library's engine and plugins have. Small enough that the C library takes the
// block from the smallest of the sanitizer's size classes.
thread_local long perThreadValues[3] = {1};

extern "C" long* perThreadStorage()
{
    return perThreadValues;
}
