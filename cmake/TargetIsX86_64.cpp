// Compiles only when the compiler builds x86-64 code. ARM64EC defines _M_X64 too, for source
// compatibility, but runs ARM code.
#if ! (defined (__x86_64__) || (defined (_M_X64) && ! defined (_M_ARM64EC)))
 #error "not an x86-64 target"
#endif

int main()
{
    return 0;
}
