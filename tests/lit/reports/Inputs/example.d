motor.out: main.obj lib.obj motor.cmd
main.obj:
lib.obj:
motor.cmd:
