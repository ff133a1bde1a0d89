/* The next version's command file: the speed ramp table moves into the
   spare words of the vector block, next to the reset vector. */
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
    .data    : > VECT PAGE 0
    .bss     : > DATA PAGE 1
}
