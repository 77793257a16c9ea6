# Compiler options of the bell engine, spelt for the compiler in use.

# Options that keep the compiler from contracting a * b + c into a fused multiply-add, which rounds once
# instead of twice and so changes the engine's float results.
if(CMAKE_CXX_COMPILER_ID STREQUAL "MSVC")
    # /fp:precise stops contracting only from Visual Studio 2022 17.0 (compiler 19.30) on.
    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19.30)
        message(FATAL_ERROR "Tollvane needs Visual Studio 2022 17.0 or newer (MSVC 19.30); this is MSVC "
                            "${CMAKE_CXX_COMPILER_VERSION}, whose /fp:precise still contracts floating-point "
                            "expressions")
    endif()
    set(TOLLVANE_NO_FP_CONTRACTION /fp:precise)
    set(TOLLVANE_AVX2_FMA /arch:AVX2)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    # clang-cl: its /fp:precise allows contraction, so ask the compiler underneath directly.
    set(TOLLVANE_NO_FP_CONTRACTION /clang:-ffp-contract=off)
    set(TOLLVANE_AVX2_FMA /arch:AVX2)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
    set(TOLLVANE_NO_FP_CONTRACTION -ffp-contract=off)
    set(TOLLVANE_AVX2_FMA -mavx2 -mfma)
else()
    message(FATAL_ERROR "Tollvane does not know how to stop ${CMAKE_CXX_COMPILER_ID} from contracting "
                        "floating-point expressions")
endif()

# Whether the compiler builds for x86-64, asked of the compiler itself: CMAKE_SYSTEM_PROCESSOR names the
# build machine under the Visual Studio generators, and ARM64EC code defines _M_X64 as well.
function(tollvane_target_is_x86_64 result)
    if(NOT DEFINED CACHE{${result}})
        # Compiling is the question; linking could fail for reasons of its own.
        set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
        try_compile(is_x86_64 "${CMAKE_BINARY_DIR}/target-is-x86-64"
            SOURCES "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TargetIsX86_64.cpp")
        set(${result} ${is_x86_64} CACHE INTERNAL "The compiler targets x86-64")
        message(STATUS "Target is x86-64: ${is_x86_64}")
    endif()
endfunction()
