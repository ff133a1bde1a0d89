MEMORY
{
    PAGE 0 : PROG : origin = 0x1000, length = 0x1000
    PAGE 1 : DATA : origin = 0x0300, length = 0x0472
}
SECTIONS
{
    .text : > PROG PAGE 0
    .bss  : > DATA PAGE 1
}
