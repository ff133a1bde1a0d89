/* Room enough: the link gets as far as the undefined names. */
MEMORY
{
    PAGE 0 : PROG : origin = 0x1000, length = 0x0200
    PAGE 1 : DATA : origin = 0x0300, length = 0x0100
}
SECTIONS
{
    .text : > PROG PAGE 0
    .data : > PROG PAGE 0
    .bss  : > DATA PAGE 1
}
