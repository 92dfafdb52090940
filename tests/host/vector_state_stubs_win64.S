// A test host's two ends of a job-entry call, in assembly so that no compiled code stands
// between the values under test and the registers: CallJobEntryWithState puts known values in
// every callee-saved register (rbx, rbp, rsi, rdi, r12..r15, xmm6..xmm15) right before it calls
// the job entry and reads them right after it returns; HostAbortStub, the host's abort, records
// xmm6..xmm15 as it is entered, before anything can touch them.
//
// RegisterState (vector_state_test.cpp): xmm6..xmm15 at 0 (16 bytes each), then rbx, rbp, rsi,
// rdi, r12, r13, r14, r15 at 160 (8 bytes each).

        .text

// void CallJobEntryWithState(JobEntryFn entry, FootprintJob* job, void* ranges,
//                            const RegisterState* before, RegisterState* after)
// Calls entry(job, 0, 0, ranges, 0). The fifth argument is at 40(%rsp) on entry.
// Frame after the prologue: 32 bytes of home space, the callee's fifth argument at 32, the
// caller's xmm6..xmm15 at 48..207, `after` at 208; 216 + 64 pushed + 8 return = 288 bytes.
        .globl  CallJobEntryWithState
        .globl  JobEntryReturn
        .def    CallJobEntryWithState; .scl 2; .type 32; .endef
        .p2align 4
        .seh_proc CallJobEntryWithState
CallJobEntryWithState:
        pushq   %rbx
        .seh_pushreg %rbx
        pushq   %rbp
        .seh_pushreg %rbp
        pushq   %rsi
        .seh_pushreg %rsi
        pushq   %rdi
        .seh_pushreg %rdi
        pushq   %r12
        .seh_pushreg %r12
        pushq   %r13
        .seh_pushreg %r13
        pushq   %r14
        .seh_pushreg %r14
        pushq   %r15
        .seh_pushreg %r15
        subq    $216, %rsp
        .seh_stackalloc 216
        movaps  %xmm6, 48(%rsp)
        .seh_savexmm %xmm6, 48
        movaps  %xmm7, 64(%rsp)
        .seh_savexmm %xmm7, 64
        movaps  %xmm8, 80(%rsp)
        .seh_savexmm %xmm8, 80
        movaps  %xmm9, 96(%rsp)
        .seh_savexmm %xmm9, 96
        movaps  %xmm10, 112(%rsp)
        .seh_savexmm %xmm10, 112
        movaps  %xmm11, 128(%rsp)
        .seh_savexmm %xmm11, 128
        movaps  %xmm12, 144(%rsp)
        .seh_savexmm %xmm12, 144
        movaps  %xmm13, 160(%rsp)
        .seh_savexmm %xmm13, 160
        movaps  %xmm14, 176(%rsp)
        .seh_savexmm %xmm14, 176
        movaps  %xmm15, 192(%rsp)
        .seh_savexmm %xmm15, 192
        .seh_endprologue

        movq    320(%rsp), %rax
        movq    %rax, 208(%rsp)
        movq    %rcx, %rax
        movq    %rdx, %rcx
        movq    %r9, %r10
        movq    %r8, %r9
        xorl    %edx, %edx
        xorl    %r8d, %r8d
        movq    $0, 32(%rsp)

        movups  0(%r10), %xmm6
        movups  16(%r10), %xmm7
        movups  32(%r10), %xmm8
        movups  48(%r10), %xmm9
        movups  64(%r10), %xmm10
        movups  80(%r10), %xmm11
        movups  96(%r10), %xmm12
        movups  112(%r10), %xmm13
        movups  128(%r10), %xmm14
        movups  144(%r10), %xmm15
        movq    160(%r10), %rbx
        movq    168(%r10), %rbp
        movq    176(%r10), %rsi
        movq    184(%r10), %rdi
        movq    192(%r10), %r12
        movq    200(%r10), %r13
        movq    208(%r10), %r14
        movq    216(%r10), %r15
        movq    %rsp, gJobEntryCallRsp(%rip)
        call    *%rax
JobEntryReturn:
        movq    208(%rsp), %rax
        movups  %xmm6, 0(%rax)
        movups  %xmm7, 16(%rax)
        movups  %xmm8, 32(%rax)
        movups  %xmm9, 48(%rax)
        movups  %xmm10, 64(%rax)
        movups  %xmm11, 80(%rax)
        movups  %xmm12, 96(%rax)
        movups  %xmm13, 112(%rax)
        movups  %xmm14, 128(%rax)
        movups  %xmm15, 144(%rax)
        movq    %rbx, 160(%rax)
        movq    %rbp, 168(%rax)
        movq    %rsi, 176(%rax)
        movq    %rdi, 184(%rax)
        movq    %r12, 192(%rax)
        movq    %r13, 200(%rax)
        movq    %r14, 208(%rax)
        movq    %r15, 216(%rax)

        movaps  48(%rsp), %xmm6
        movaps  64(%rsp), %xmm7
        movaps  80(%rsp), %xmm8
        movaps  96(%rsp), %xmm9
        movaps  112(%rsp), %xmm10
        movaps  128(%rsp), %xmm11
        movaps  144(%rsp), %xmm12
        movaps  160(%rsp), %xmm13
        movaps  176(%rsp), %xmm14
        movaps  192(%rsp), %xmm15
        addq    $216, %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rdi
        popq    %rsi
        popq    %rbp
        popq    %rbx
        ret
        .seh_endproc

// void HostAbortStub(const char* exceptionType, const char* message)
// Records xmm6..xmm15 in gVectorStateAtAbort, then hands both strings to HostAbortBody, which
// does not return.
        .globl  HostAbortStub
        .def    HostAbortStub; .scl 2; .type 32; .endef
        .p2align 4
        .seh_proc HostAbortStub
HostAbortStub:
        subq    $40, %rsp
        .seh_stackalloc 40
        .seh_endprologue
        leaq    gVectorStateAtAbort(%rip), %rax
        movups  %xmm6, 0(%rax)
        movups  %xmm7, 16(%rax)
        movups  %xmm8, 32(%rax)
        movups  %xmm9, 48(%rax)
        movups  %xmm10, 64(%rax)
        movups  %xmm11, 80(%rax)
        movups  %xmm12, 96(%rax)
        movups  %xmm13, 112(%rax)
        movups  %xmm14, 128(%rax)
        movups  %xmm15, 144(%rax)
        call    HostAbortBody
        ud2
        .seh_endproc
