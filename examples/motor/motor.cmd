/* Servo drive controller board: the reset vector page, program memory and
   the on-chip data RAM. */
-e start
MEMORY
{
    PAGE 0 : VECT : origin = 0x0000, length = 0x0040
             PROG : origin = 0x1000, length = 0x2000
    PAGE 1 : DATA : origin = 0x0300, length = 0x0500
}
SECTIONS
{
    .vectors : > VECT PAGE 0
    .text    : > PROG PAGE 0
    .data    : > PROG PAGE 0
    .bss     : > DATA PAGE 1
}
