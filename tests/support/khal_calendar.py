"""The khal calendar of a test, in a directory of its own.

    program, config, env = khal_calendar(directory, "Asia/Tokyo")

Makes DIRECTORY/calendar, the folder of khal's one calendar "book", and DIRECTORY/khal.conf,
which names it, writes dates and times in ISO form and keeps khal's database in the directory.
Runs of khal take ENV (the time zone, and the directory as HOME), so that nothing of the user's
own is read or written. A khal that is not installed skips the test (skip.py).
"""

import os
import shutil

from skip import skip


def khal_calendar(directory, timezone):
    program = shutil.which("khal")
    if program is None:
        skip("khal is not installed (Debian: khal)")
    folder = os.path.join(directory, "calendar")
    os.mkdir(folder)
    config = os.path.join(directory, "khal.conf")
    with open(config, "w") as out:
        out.write("[calendars]\n[[book]]\npath = %s\ntype = calendar\n"
                  "[locale]\ndateformat = %%Y-%%m-%%d\nlongdateformat = %%Y-%%m-%%d\n"
                  "timeformat = %%H:%%M\ndatetimeformat = %%Y-%%m-%%d %%H:%%M\n"
                  "longdatetimeformat = %%Y-%%m-%%d %%H:%%M\n"
                  "local_timezone = %s\ndefault_timezone = %s\n"
                  "[sqlite]\npath = %s\n"
                  % (folder, timezone, timezone, os.path.join(directory, "khal.db")))
    env = dict(os.environ, LC_ALL="C.UTF-8", TZ=timezone, HOME=directory,
               XDG_CONFIG_HOME=directory, XDG_DATA_HOME=directory)
    return program, config, env
