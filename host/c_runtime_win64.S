// The few C library routines the library's code calls, for the Windows form, which links no C
// runtime: memset and memcpy (zeroing and copying small arrays) and fmin, fmax, fminf, fmaxf.
//
// The four min/max routines must give the bits the Linux form gets from glibc, signed zeros and
// NaNs included: the comparison is minsd/maxsd, which answers the second argument when the two
// compare equal (so fmax(+0, -0) is -0 and fmax(-0, +0) is +0); a quiet NaN yields the other
// argument; two NaNs, or a signalling one, give their sum. (No red zone on Windows x64, so the
// signalling test reads the quiet bit through a general register, not through the stack.)

        .text

        .globl  memset
        .def    memset; .scl 2; .type 32; .endef
        .p2align 4
        .seh_proc memset
// void* memset(void* dest, int value, size_t count)
memset:
        pushq   %rdi
        .seh_pushreg %rdi
        .seh_endprologue
        movq    %rcx, %r9
        movq    %rcx, %rdi
        movl    %edx, %eax
        movq    %r8, %rcx
        rep stosb
        movq    %r9, %rax
        popq    %rdi
        ret
        .seh_endproc

        .globl  memcpy
        .def    memcpy; .scl 2; .type 32; .endef
        .p2align 4
        .seh_proc memcpy
// void* memcpy(void* dest, const void* source, size_t count)
memcpy:
        pushq   %rdi
        .seh_pushreg %rdi
        pushq   %rsi
        .seh_pushreg %rsi
        .seh_endprologue
        movq    %rcx, %rax
        movq    %rcx, %rdi
        movq    %rdx, %rsi
        movq    %r8, %rcx
        rep movsb
        popq    %rsi
        popq    %rdi
        ret
        .seh_endproc

// MINMAX name, op (minsd/maxsd or minss/maxss), compare, move, add, movq/movd, quiet bit
.macro  MINMAX name, op, ucomi, mov, add, tognpr, gpr, quietbit
        .globl  \name
        .def    \name; .scl 2; .type 32; .endef
        .p2align 4
        .seh_proc \name
\name:
        .seh_endprologue
        \ucomi  %xmm0, %xmm1
        jp      1f
        \op     %xmm1, %xmm0
        ret
1:      \ucomi  %xmm1, %xmm1
        jp      3f
        // Only the first is a NaN: the second, unless the first is signalling.
        \tognpr %xmm0, \gpr
        bt      $\quietbit, \gpr
        jnc     4f
        \mov    %xmm1, %xmm0
        ret
3:      \ucomi  %xmm0, %xmm0
        jp      4f
        // Only the second is a NaN: the first, unless the second is signalling.
        \tognpr %xmm1, \gpr
        bt      $\quietbit, \gpr
        jnc     4f
        ret
4:      \add    %xmm1, %xmm0
        ret
        .seh_endproc
.endm

        MINMAX  fmax, maxsd, ucomisd, movapd, addsd, movq, %rax, 51
        MINMAX  fmin, minsd, ucomisd, movapd, addsd, movq, %rax, 51
        MINMAX  fmaxf, maxss, ucomiss, movaps, addss, movd, %eax, 22
        MINMAX  fminf, minss, ucomiss, movaps, addss, movd, %eax, 22
