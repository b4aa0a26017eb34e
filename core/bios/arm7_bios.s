@ Placeholder: vectors only, padded to the image size.
    .arm
    .text
    .global _start
_start:
    b .
    .fill 16384 - 4, 1, 0
