#!/usr/bin/python3
"""kalvet-import reads what real calendars and address books write.

    producers_test.py CASE KALVET KALVET_IMPORT KALVET_EXPORT

Each CASE makes its input as its producer does: calcurse and khal are run to write theirs,
vobject writes the vCard 3.0 cards, and the web calendar's and the mail client's exports and
the vCard 4.0 cards are files written the way those programs write them. The input is imported
into a new book; the notes (as kalvet-export lists them) and what was said on standard error
must be exactly those of the case. A producer that is not installed skips the test with status
77 and says what is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile

# A producer that is not installed skips the test, or fails it under tools/check (skip.py).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from khal_calendar import khal_calendar  # noqa: E402
from skip import fail, skip  # noqa: E402


def run(args, cwd, stdin=b"", env=None, status=0):
    # The local clock of the runs is Tokyo's: a time in UTC falls on the day it shows there.
    result = subprocess.run(args, cwd=cwd, capture_output=True, input=stdin,
                            start_new_session=True,
                            env=env or dict(os.environ, LC_ALL="C.UTF-8", TZ="Asia/Tokyo"))
    if result.returncode != status:
        fail("%s: status %d: %s" % (args, result.returncode,
                                    result.stderr.decode(errors="replace")))
    return result


def crlf(text):
    return text.replace("\n", "\r\n").encode()


# A web calendar's export: its time zone, yearly birthdays (one on February 29), a timed dinner,
# a breakfast written in UTC (on the day before, there), a weekly meeting, a trip of three days,
# a task, folded lines and escapes, CRLF.
WEB_CALENDAR = crlf("""BEGIN:VCALENDAR
PRODID:-//Google Inc//Google Calendar 70.9054//EN
VERSION:2.0
CALSCALE:GREGORIAN
METHOD:PUBLISH
X-WR-CALNAME:Family
X-WR-TIMEZONE:Asia/Tokyo
BEGIN:VTIMEZONE
TZID:Asia/Tokyo
X-LIC-LOCATION:Asia/Tokyo
BEGIN:STANDARD
TZOFFSETFROM:+0900
TZOFFSETTO:+0900
TZNAME:JST
DTSTART:19700101T000000
END:STANDARD
END:VTIMEZONE
BEGIN:VEVENT
DTSTART;VALUE=DATE:19680501
DTEND;VALUE=DATE:19680502
RRULE:FREQ=YEARLY
DTSTAMP:20240101T000000Z
UID:0a1b2c3d4e5f@google.com
CREATED:20200101T000000Z
DESCRIPTION:
LAST-MODIFIED:20200101T000000Z
SEQUENCE:0
STATUS:CONFIRMED
SUMMARY:母の誕生日
TRANSP:TRANSPARENT
END:VEVENT
BEGIN:VEVENT
DTSTART;VALUE=DATE:20000229
DTEND;VALUE=DATE:20000301
RRULE:FREQ=YEARLY;WKST=SU;INTERVAL=1
DTSTAMP:20240101T000000Z
UID:leap0229@google.com
SUMMARY:Leap\\, the birthday of Sam
TRANSP:TRANSPARENT
END:VEVENT
BEGIN:VEVENT
DTSTART;TZID=Asia/Tokyo:20240510T190000
DTEND;TZID=Asia/Tokyo:20240510T220000
DTSTAMP:20240101T000000Z
UID:dinner@google.com
SUMMARY:Dinner at Rin\\; table for four
CATEGORIES:B
BEGIN:VALARM
ACTION:DISPLAY
DESCRIPTION:This is an event reminder
TRIGGER:-P0DT0H30M0S
END:VALARM
END:VEVENT
BEGIN:VEVENT
DTSTART;TZID=Asia/Tokyo:20240506T100000
DTEND;TZID=Asia/Tokyo:20240506T110000
RRULE:FREQ=WEEKLY;BYDAY=MO
DTSTAMP:20240101T000000Z
UID:meeting@google.com
SUMMARY:Weekly meeting
END:VEVENT
BEGIN:VEVENT
DTSTART:20240511T230000Z
DTEND:20240512T000000Z
DTSTAMP:20240101T000000Z
UID:breakfast@google.com
SUMMARY:Breakfast with Mei
END:VEVENT
BEGIN:VEVENT
DTSTART;VALUE=DATE:20240801
DTEND;VALUE=DATE:20240804
DTSTAMP:20240101T000000Z
UID:trip@google.com
SUMMARY:Trip
END:VEVENT
BEGIN:VEVENT
DTSTART;VALUE=DATE:20241224
DTEND;VALUE=DATE:20241225
DTSTAMP:20240101T000000Z
UID:long@google.com
SUMMARY:クリスマスイブの夕食会の準備をする：ケーキとシャンパンと花と贈り物を全部そろえ
 て、家族みんなで
END:VEVENT
BEGIN:VTODO
DTSTAMP:20240101T000000Z
UID:task@google.com
SUMMARY:Buy flowers
END:VTODO
END:VCALENDAR
""")

# A desktop mail client's calendar: a time zone with daylight saving, an anniversary that names
# its month and day, a rule by weekday (skipped), an alarm, its own properties.
MAIL_CLIENT = crlf("""BEGIN:VCALENDAR
PRODID:-//Mozilla.org/NONSGML Mozilla Calendar V1.1//EN
VERSION:2.0
BEGIN:VTIMEZONE
TZID:Europe/Berlin
BEGIN:DAYLIGHT
TZOFFSETFROM:+0100
TZOFFSETTO:+0200
TZNAME:CEST
DTSTART:19700329T020000
RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU
END:DAYLIGHT
BEGIN:STANDARD
TZOFFSETFROM:+0200
TZOFFSETTO:+0100
TZNAME:CET
DTSTART:19701025T030000
RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU
END:STANDARD
END:VTIMEZONE
BEGIN:VEVENT
CREATED:20240101T120000Z
LAST-MODIFIED:20240101T120000Z
DTSTAMP:20240101T120000Z
UID:9d1f0d5e-3b0a-4c1e-9a53-1b5b6f2f8a01
SUMMARY:Wedding anniversary
CATEGORIES:C
RRULE:FREQ=YEARLY;BYMONTH=6;BYMONTHDAY=12
DTSTART;VALUE=DATE:20100612
DTEND;VALUE=DATE:20100613
TRANSP:TRANSPARENT
X-MOZ-GENERATION:2
BEGIN:VALARM
ACTION:DISPLAY
TRIGGER;VALUE=DURATION:-PT15H
DESCRIPTION:Default Mozilla Description
END:VALARM
END:VEVENT
BEGIN:VEVENT
UID:1e2d3c4b-5a69-7887-9695-a4b3c2d1e0f9
SUMMARY:Mother's Day
RRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=5
DTSTART;VALUE=DATE:20240512
DTEND;VALUE=DATE:20240513
END:VEVENT
BEGIN:VEVENT
UID:2f3e4d5c-6b7a-8998-a7b6-c5d4e3f2a1b0
SUMMARY:Dentist
DTSTART;TZID=Europe/Berlin:20240903T083000
DTEND;TZID=Europe/Berlin:20240903T091500
END:VEVENT
BEGIN:VTODO
UID:3a4b5c6d-7e8f-9a0b-1c2d-3e4f5a6b7c8d
SUMMARY:Renew passport
END:VTODO
END:VCALENDAR
""")

# Cards as a CardDAV server keeps them in vCard 4.0: a birthday without a year, an anniversary,
# a birthday as text (no day of the year), and a card with no dates.
VCARD4 = crlf("""BEGIN:VCARD
VERSION:4.0
PRODID:-//Sabre//Sabre VObject 4.5.4//EN
UID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1
FN:山田 花子
N:山田;花子;;;
BDAY:--0501
ANNIVERSARY:20100612
END:VCARD
BEGIN:VCARD
VERSION:4.0
UID:urn:uuid:1d3e8c2a-6e0b-4a5f-9f7d-4f0f3e1e7b22
FN:Old Friend
BDAY;VALUE=text:circa 1800
END:VCARD
BEGIN:VCARD
VERSION:4.0
UID:urn:uuid:0c9d8e7f-6a5b-4c3d-2e1f-0a9b8c7d6e5f
FN:No Dates
EMAIL:no@example.com
END:VCARD
""")


def web_calendar(directory):
    with open(os.path.join(directory, "basic.ics"), "wb") as out:
        out.write(WEB_CALENDAR)
    return ["basic.ics"], b""


def mail_client(directory):
    return ["--category=B", "-"], MAIL_CLIENT


def calcurse(directory):
    program = shutil.which("calcurse")
    if program is None:
        skip("calcurse is not installed (Debian: calcurse)")
    data = os.path.join(directory, "calcurse")
    os.mkdir(data)
    with open(os.path.join(data, "apts"), "w") as out:
        out.write("05/01/1968 [1] {1Y} Birthday of Ann\n"
                  "02/29/2000 [1] {1Y} Leap birthday\n"
                  "05/10/2024 @ 19:00 -> 05/10/2024 @ 22:00 |Dinner at Rin\n"
                  "05/06/2024 @ 10:00 -> 05/06/2024 @ 11:00 {1W} |Weekly meeting\n"
                  "08/01/2024 @ 00:00 -> 08/04/2024 @ 00:00 |Trip\n")
    with open(os.path.join(data, "todo"), "w") as out:
        out.write("[3] Buy flowers\n")
    exported = run([program, "-D", data, "--export=ical"], directory).stdout
    if b"UID:" in exported or b"DTSTAMP:" in exported:
        fail("calcurse wrote a UID or DTSTAMP; the case means to show events without them")
    return [], exported


def khal(directory):
    program, config, env = khal_calendar(directory, "Asia/Tokyo")
    folder = os.path.join(directory, "calendar")
    for words in (["2024-05-10", "19:00", "22:00", "Dinner"],
                  ["-r", "weekly", "2024-05-06", "10:00", "11:00", "Meeting"],
                  ["2024-08-01", "2024-08-03", "Trip"],
                  ["2024-12-24", "クリスマスイブ"]):
        run([program, "-c", config, "new", "-a", "book"] + words, directory, env=env)
    # khal files an imported calendar's yearly event in a file of its own, too.
    birthday = os.path.join(directory, "birthday.ics")
    with open(birthday, "wb") as out:
        out.write(crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nBEGIN:VEVENT\nUID:b1\n"
                       "DTSTART;VALUE=DATE:19680501\nRRULE:FREQ=YEARLY\nSUMMARY:誕生日 Ann\n"
                       "END:VEVENT\nEND:VCALENDAR\n"))
    run([program, "-c", config, "import", "--batch", "-a", "book", birthday], directory, env=env)
    if len([name for name in os.listdir(folder) if name.endswith(".ics")]) != 5:
        fail("khal did not keep one file for each event: %s" % os.listdir(folder))
    return ["calendar"], b""


def vcard3(directory):
    try:
        import vobject
    except ImportError:
        skip("vobject is not installed (Debian: python3-vobject)")
    cards = []
    for name, family, given, birthday in (("Ann Lee", "Lee", "Ann", "1968-05-01"),
                                          ("鈴木 一郎", "鈴木", "一郎", "2000-02-29"),
                                          ("Nobody", "", "Nobody", None)):
        card = vobject.vCard()
        card.add("fn").value = name
        card.add("n").value = vobject.vcard.Name(family=family, given=given)
        if birthday:
            card.add("bday").value = birthday
        cards.append(card.serialize())
    # An address book that keeps no year writes one and names it as such.
    cards.append("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cher\r\nN:;Cher;;;\r\n"
                 "BDAY;X-APPLE-OMIT-YEAR=1604:1604-05-20\r\nEND:VCARD\r\n")
    with open(os.path.join(directory, "contacts.vcf"), "w", newline="") as out:
        out.write("".join(cards))
    return ["contacts.vcf"], b""


def vcard4(directory):
    folder = os.path.join(directory, "contacts")
    os.mkdir(folder)
    with open(os.path.join(folder, "hanako.vcf"), "wb") as out:
        out.write(VCARD4)
    with open(os.path.join(folder, "notes.txt"), "w") as out:
        out.write("not a card: a folder gives only its .ics and .vcf files\n")
    return ["contacts"], b""


CUT = "the text is longer than the 60 bytes of a note; its first %d bytes are kept"
REPEAT = "skipped (events that repeat other than every year on their day): %d"
DAYS = "skipped (events over more than one day): %d"
TASKS = "skipped (tasks): %d"
CONTACTS = "skipped (contacts without a birthday or an anniversary): %d"

# (producer, notes as kalvet-export lists them, standard error)
CASES = {
    "web-calendar": (web_calendar, [
        "02-29 A  1 2000 Leap, the birthday of Sam",
        "05-01 A  1 1968 母の誕生日",
        "05-10 B  1 2024 Dinner at Rin; table for four",
        "05-12 A  1 2024 Breakfast with Mei",
        "12-24 A  1 2024 クリスマスイブの夕食会の準備をする：ケーキとシャンパンと花と",
    ], ["basic.ics:76: " + CUT % 60, REPEAT % 1, DAYS % 1, TASKS % 1]),
    "mail-client": (mail_client, [
        "06-12 C  1 2010 Wedding anniversary",
        "09-03 B  1 2024 Dentist",
    ], [REPEAT % 1, TASKS % 1]),
    "calcurse": (calcurse, [
        "02-29 A  1 2000 Leap birthday",
        "05-01 A  1 1968 Birthday of Ann",
        "05-10 A  1 2024 Dinner at Rin",
    ], [REPEAT % 1, DAYS % 1, TASKS % 1]),
    "khal": (khal, [
        "05-01 A  1 1968 誕生日 Ann",
        "05-10 A  1 2024 Dinner",
        "12-24 A  1 2024 クリスマスイブ",
    ], [REPEAT % 1, DAYS % 1]),
    "vcard3": (vcard3, [
        "02-29 A  1 2000 鈴木 一郎",
        "05-01 A  1 1968 Ann Lee",
        "05-20 A  1    0 Cher",
    ], [CONTACTS % 1]),
    "vcard4": (vcard4, [
        "05-01 A  1    0 山田 花子 (birthday)",
        "06-12 A  1 2010 山田 花子 (anniversary)",
    ], [CONTACTS % 2]),
}

FILES_DIRECTORY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "files")
CLOSEST = "the text holds %s, which CP932 lacks; it is stored as its closest form"

# The files of tests/producers/files, each cut from what its producer writes to the lines that
# show the case: (file, notes as kalvet-export lists them, standard error).
FILES = [
    # A Japanese phone's vCard 2.1: Shift_JIS, quoted-printable with soft line breaks, a reading
    # of the name in raw Shift_JIS, the basic date form.
    ("japanese-phone.vcf", ["03-22 A  1 1980 山田 太郎"], []),
    # Outlook's vCard 2.1: a label of quoted-printable lines, its own anniversary property.
    ("outlook.vcf", ["05-01 A  1 1968 Ann Lee (birthday)",
                     "06-10 A  1 1995 Ann Lee (anniversary)"], []),
    # iOS: CR CR LF line ends, Apple's labelled dates, its own label and one of the user's.
    ("ios.vcf", ["04-01 A  1 2012 Mei Tanaka (First met)",
                 "07-07 A  1 1990 Mei Tanaka (birthday)",
                 "10-10 A  1 2015 Mei Tanaka (anniversary)"], []),
    # Google's contacts' birthdays: one occurrence by the rule and an RDATE a year; accented
    # names and an emoji.
    ("google-birthdays.ics", ["03-22 A  1 1980 Jose Munoz's birthday",
                              "09-15 A  1 1975 Renee's birthday ?"],
     ["google-birthdays.ics:5: " + CLOSEST % "U+00E9",
      "google-birthdays.ics:15: " + CLOSEST % "U+00E9"]),
    # A calendar folder's bare VEVENT, with escaped line breaks at the end of its summary.
    ("bare-vevent.ics", ["05-10 A  1 2024 A Guy Thing"], []),
    # A mail client's dinner past midnight, and a cancelled event.
    ("late-dinner.ics", ["06-01 A  1 2024 Late dinner"], ["skipped (cancelled events): 1"]),
]


def check_files(kalvet, kalvet_import, kalvet_export):
    for name, notes, messages in FILES:
        with tempfile.TemporaryDirectory(prefix="kalvet-producers-") as directory:
            shutil.copy(os.path.join(FILES_DIRECTORY, name), directory)
            run([kalvet, "NEW"], directory)
            imported = run([kalvet_import, name], directory)
            said = imported.stderr.decode().splitlines()
            expected = ["kalvet-import: " + message for message in messages]
            if said != expected:
                fail("%s: standard error\n  %s\nnot\n  %s" % (name, said, expected))
            listed = run([kalvet_export], directory).stdout.decode().splitlines()
            if listed != notes:
                fail("%s: the notes\n  %s\nnot\n  %s" % (name, listed, notes))
    print("files: every note came in as its producer wrote it")
    return 0


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "files":
        return check_files(*sys.argv[2:])
    if len(sys.argv) != 5 or sys.argv[1] not in CASES:
        print(__doc__)
        return 2
    case, kalvet, kalvet_import, kalvet_export = sys.argv[1:]
    produce, notes, messages = CASES[case]
    with tempfile.TemporaryDirectory(prefix="kalvet-producers-") as directory:
        args, stdin = produce(directory)
        run([kalvet, "NEW"], directory)
        imported = run([kalvet_import] + args, directory, stdin=stdin)
        said = imported.stderr.decode().splitlines()
        expected = ["kalvet-import: " + message for message in messages]
        if said != expected:
            fail("%s: standard error\n  %s\nnot\n  %s" % (case, said, expected))
        listed = run([kalvet_export], directory).stdout.decode().splitlines()
        if listed != notes:
            fail("%s: the notes\n  %s\nnot\n  %s" % (case, listed, notes))
        # Read again with --merge, the same input adds nothing.
        merged = run([kalvet_import, "--merge"] + args, directory, stdin=stdin)
        if not merged.stderr.decode().endswith(
                "notes added: 0; already in the book: %d\n" % len(notes)):
            fail("%s: merged again: %s" % (case, merged.stderr.decode()))
    print("%s: every note came in as its producer wrote it" % case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
