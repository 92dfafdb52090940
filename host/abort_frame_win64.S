// The Windows x64 half of the abort frame, in assembly because compiled code may use any xmm
// register before or after a statement of ours: only here is it certain that xmm6..xmm15 hold
// the caller's values when they are saved and the saved values when the host's abort starts.
//
// Windows x64 makes xmm6..xmm15 callee-saved. The job entry stores them in its AbortFrame before
// any compiled code runs; CallHostAbort loads them back as the last thing before the host's abort
// function, which therefore starts with the vector state its call into the job entry had.
//
// A Windows host leaves the library by unwinding (its longjmp and its exceptions walk the unwind
// tables), so every function here describes its prologue with .seh_* directives.
//
// AbortFrame (host/abort_frame.h): previous at 0, vectorState (xmm6..xmm15) at 16, 176 bytes,
// 16-byte aligned; static_asserts there pin the offsets used below.

// The job entry's exported name comes from the build, which reads it from the table of
// host-facing names.
#ifndef FOOTPRINT_JOB_ENTRY_SYMBOL
#error "FOOTPRINT_JOB_ENTRY_SYMBOL must name the exported job entry"
#endif

        .text

// void JobEntry(FootprintJob* job, void*, void*, void* ranges, int32_t workerIndex)
// rcx = job, r9 = ranges, workerIndex is the fifth argument, at 40(%rsp) on entry.
// Frame: 32 bytes of home space for the callee, the AbortFrame at 32 (16-byte aligned, since
// the call left %rsp 8 below a multiple of 16 and 216 = 8 + 208), 8 bytes of padding.
        .globl  FOOTPRINT_JOB_ENTRY_SYMBOL
        .def    FOOTPRINT_JOB_ENTRY_SYMBOL; .scl 2; .type 32; .endef
        .p2align 4
        .seh_proc FOOTPRINT_JOB_ENTRY_SYMBOL
FOOTPRINT_JOB_ENTRY_SYMBOL:
        subq    $216, %rsp
        .seh_stackalloc 216
        .seh_endprologue
        movaps  %xmm6, 48(%rsp)
        movaps  %xmm7, 64(%rsp)
        movaps  %xmm8, 80(%rsp)
        movaps  %xmm9, 96(%rsp)
        movaps  %xmm10, 112(%rsp)
        movaps  %xmm11, 128(%rsp)
        movaps  %xmm12, 144(%rsp)
        movaps  %xmm13, 160(%rsp)
        movaps  %xmm14, 176(%rsp)
        movaps  %xmm15, 192(%rsp)
        // RunJobEntry(job, ranges, workerIndex, frame)
        movq    %r9, %rdx
        movl    256(%rsp), %r8d
        leaq    32(%rsp), %r9
        call    RunJobEntry
        addq    $216, %rsp
        ret
        .seh_endproc

// [[noreturn]] void CallHostAbort(const AbortFrame* frame, HostAbortFn hostAbort,
//                                 const char* exceptionType, const char* message)
        .globl  CallHostAbort
        .def    CallHostAbort; .scl 2; .type 32; .endef
        .p2align 4
        .seh_proc CallHostAbort
CallHostAbort:
        subq    $40, %rsp
        .seh_stackalloc 40
        .seh_endprologue
        movaps  16(%rcx), %xmm6
        movaps  32(%rcx), %xmm7
        movaps  48(%rcx), %xmm8
        movaps  64(%rcx), %xmm9
        movaps  80(%rcx), %xmm10
        movaps  96(%rcx), %xmm11
        movaps  112(%rcx), %xmm12
        movaps  128(%rcx), %xmm13
        movaps  144(%rcx), %xmm14
        movaps  160(%rcx), %xmm15
        movq    %rdx, %rax
        movq    %r8, %rcx
        movq    %r9, %rdx
        call    *%rax
        // The host's abort does not return; if one does, stopping here is the only safe answer.
        ud2
        .seh_endproc

// The DLL entry point: loading and unloading need nothing done, so it only says yes.
// BOOL DllEntry(HINSTANCE, DWORD reason, LPVOID)
        .globl  DllEntry
        .def    DllEntry; .scl 2; .type 32; .endef
        .p2align 4
        .seh_proc DllEntry
DllEntry:
        .seh_endprologue
        movl    $1, %eax
        ret
        .seh_endproc

