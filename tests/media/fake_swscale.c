/* A stand-in for the scaling library that lacks most of its entry points, to show that one
   missing symbol fails the whole library set. */
unsigned swscale_version(void) { return 0; }
