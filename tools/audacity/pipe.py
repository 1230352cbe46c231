#!/usr/bin/env python3
"""Sends scripting commands to a running Audacity through its scripting pipe (mod-script-pipe,
which tools/audacity/run.sh switches on) and prints each answer.

    tools/audacity/pipe.py 'Import2: Filename=/tmp/a.wav' 'SelectAll:' \
        'VantorixOrvan: Parameters="essThresh=-40"' 'Export2: Filename=/tmp/b.wav NumChannels=1'

Exits with 1 when an answer does not end in "BatchCommand finished: OK".
"""
import argparse
import os
import sys
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("commands", nargs="+")
    parser.add_argument("--home", help="the home run.sh gave Audacity: the pipe is opened through the "
                        "descriptors its holder keeps (default: the files in /tmp)")
    parser.add_argument("--wait", type=float, default=60.0, help="seconds to wait for the pipe to appear")
    args = parser.parse_args()

    uid = os.getuid()
    to_name = f"/tmp/audacity_script_pipe.to.{uid}"
    from_name = f"/tmp/audacity_script_pipe.from.{uid}"
    deadline = time.time() + args.wait
    while True:
        if args.home:
            try:
                with open(os.path.join(args.home, "script-pipe.holder")) as f:
                    holder = f.read().strip()
                to_name, from_name = f"/proc/{holder}/fd/3", f"/proc/{holder}/fd/4"
            except OSError:
                pass
        if os.path.exists(to_name) and os.path.exists(from_name):
            break
        if time.time() > deadline:
            sys.exit(f"no scripting pipe at {to_name}: is Audacity running with mod-script-pipe?")
        time.sleep(0.2)

    ok = True
    with open(to_name, "w") as to_pipe, open(from_name, "r") as from_pipe:
        for command in args.commands:
            to_pipe.write(command + "\n")
            to_pipe.flush()
            answer = []
            while True:
                line = from_pipe.readline()
                if line == "":
                    sys.exit("the pipe closed")
                if line == "\n" and answer:
                    break
                answer.append(line.rstrip("\n"))
            print(f">>> {command}")
            print("\n".join(answer))
            if not answer or not answer[-1].endswith("finished: OK"):
                ok = False
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
