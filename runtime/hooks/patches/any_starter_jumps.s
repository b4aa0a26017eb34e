@ Pick Any Starter: the random-draw block of the starter screen at 0x0238A6B4
@ becomes a table of branches to the new states placed in the ITCM area, padded
@ with 0xCC.
        .arm
        .text
        .global _start
_start:
        b       0x01FFD670
        b       0x01FFD6C8
        b       0x01FFD714
        b       0x01FFD798
        b       0x01FFD7E0
        b       0x01FFD8C8
        b       0x01FFDA70
        .fill   16, 1, 0xCC
