// The few C library routines the library's code calls, for the Windows form, which links no C
// runtime: memset and memcpy, for zeroing and copying small arrays.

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
