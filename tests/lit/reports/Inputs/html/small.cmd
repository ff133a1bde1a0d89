/* DATA is too small for the two buffers. */
MEMORY
{
    PAGE 0 : PROG : origin = 0x1000, length = 0x0200
    PAGE 1 : DATA : origin = 0x0300, length = 0x0010
}
SECTIONS
{
    .text : > PROG PAGE 0
    .data : > PROG PAGE 0
    .bss  : > DATA PAGE 1
}
