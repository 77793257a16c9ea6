// Compiles only when the compiler builds x86-64 code. ARM64EC code runs on ARM, yet for source
// compatibility it defines _M_X64 (and, under Clang, __x86_64__) as well.
#if defined (_M_ARM64EC) || defined (__arm64ec__) || ! (defined (__x86_64__) || defined (_M_X64))
 #error "not an x86-64 target"
#endif

int tollvaneTargetIsX86_64()
{
    return 1;
}
