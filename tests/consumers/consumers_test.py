#!/usr/bin/python3
"""Real consumers read what kalvet-export writes.

    consumers_test.py icalendar|vobject|khal|calcurse|csv|json KALVET KALVET_EXPORT KALVET_IMPORT

A book is made with kalvet's own commands, and the years beyond them (-32768 and 32767) with
kalvet-import; then
  icalendar  Python's icalendar parses the iCalendar output and dateutil expands each yearly
             rule: every note falls on its month and day, from its first year, and a
             February 29 note on February 28 in the other years (2027 and 2028 looked at);
  vobject    Python's vobject parses the iCalendar output strictly and finds every note;
  khal       the khal calendar imports the output and lists the same dates;
  calcurse   calcurse imports the output and lists the same dates;
  csv        Python's csv module reads the CSV output back to the notes;
  json       jq and Python's json module read the JSON output back to the notes.
A consumer that is not installed skips the test with status 77 and says what is missing.
"""

import csv
import datetime
import io
import os
import shutil
import subprocess
import sys
import tempfile

# A consumer that is not installed skips the test, or fails it under tools/check (skip.py).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from khal_calendar import khal_calendar  # noqa: E402
from skip import fail, skip  # noqa: E402

# (kalvet's add word, month, day, category, year as stored, first year of the event, text)
NOTES = [
    ("A19680501:誕生日, 花を買う; 会議", 5, 1, "A", 1968, 1968, "誕生日, 花を買う; 会議"),
    ("B20240501:重要 \"大事\" \\ です", 5, 1, "B", 2024, 2024, "重要 \"大事\" \\ です"),
    ("C20000229:閏日の誕生日", 2, 29, "C", 2000, 2000, "閏日の誕生日"),
    ("A19690229:leap day, from a year without one", 2, 29, "A", 1969, 1972,
     "leap day, from a year without one"),
    ("AXXXX0101:元日", 1, 1, "A", 0, 1, "元日"),
    ("B-9991231:大晦日", 12, 31, "B", -999, 1, "大晦日"),
    ("C19991231:" + "漢字" * 15, 12, 31, "C", 1999, 1999, "漢字" * 15),
    ("a20200315:ｶﾀｶﾅ ①②", 3, 15, "A", 2020, 2020, "ｶﾀｶﾅ ①②"),
    # The last day of the last year a calendar holds: its event starts a year before, so that
    # the day after it, the end that calendars compute, is a date.
    ("A99991231:最後の大晦日", 12, 31, "A", 9999, 9998, "最後の大晦日"),
    # The first and the last year a note can hold, which only an import gives.
    ("csv:7,1,B,,32767,遠い未来", 7, 1, "B", 32767, 9999, "遠い未来"),
    ("csv:7,2,C,,-32768,遠い過去", 7, 2, "C", -32768, 1, "遠い過去"),
]
FIRST, LAST = datetime.date(2023, 1, 1), datetime.date(2029, 12, 31)


def run(program, args, cwd):
    # A session of its own: kalvet's console is then standard error, not the caller's terminal.
    result = subprocess.run([program] + args, cwd=cwd, capture_output=True,
                            start_new_session=True, stdin=subprocess.DEVNULL,
                            env=dict(os.environ, LC_ALL="C.UTF-8"))
    if result.returncode != 0:
        fail("%s %s: status %d: %s" % (program, args, result.returncode,
                                        result.stderr.decode(errors="replace")))
    return result.stdout


def make_book(kalvet, kalvet_import, directory):
    run(kalvet, ["NEW"], directory)
    lines = ["month,day,category,number,year,text"]
    for add, *_ in NOTES:
        if add.startswith("csv:"):
            lines.append(add[4:])
        else:
            run(kalvet, [add], directory)
    with open(os.path.join(directory, "far.csv"), "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    run(kalvet_import, ["far.csv"], directory)


def expected_dates():
    """Each note's dates from FIRST to LAST, as (date, text)."""
    dates = set()
    for _, month, day, _, _, first, text in NOTES:
        for year in range(max(first, FIRST.year), LAST.year + 1):
            try:
                dates.add((datetime.date(year, month, day), text))
            except ValueError:
                dates.add((datetime.date(year, 2, 28), text))  # February 29 of a common year
    return dates


def check_leap_days(dates, consumer):
    """A February 29 note is in the calendar in a common year and in a leap year."""
    for when in (datetime.date(2027, 2, 28), datetime.date(2028, 2, 29)):
        if (when, "閏日の誕生日") not in dates:
            fail("%s: the February 29 note is missing on %s" % (consumer, when))


def check_icalendar(ics):
    try:
        import icalendar
        from dateutil import rrule
    except ImportError as missing:
        skip("%s is not installed (Debian: python3-icalendar, python3-dateutil)" % missing.name)
    calendar = icalendar.Calendar.from_ical(ics)
    events = list(calendar.walk("VEVENT"))
    if len(events) != len(NOTES):
        fail("%d events for %d notes" % (len(events), len(NOTES)))
    uids = [str(event["UID"]) for event in events]
    if len(set(uids)) != len(uids):
        fail("UIDs are not unique: %s" % uids)
    by_text = {text: (month, day, category, first)
               for _, month, day, category, _, first, text in NOTES}
    dates = set()
    for event in events:
        text = str(event["SUMMARY"])
        if text not in by_text:
            fail("an event no note has: %r" % text)
        month, day, category, first = by_text[text]
        start = event.decoded("DTSTART")
        if isinstance(start, datetime.datetime) or start != datetime.date(first, month, day):
            fail("%r starts %r, not %04d-%02d-%02d" % (text, start, first, month, day))
        categories = event["CATEGORIES"]
        categories = categories.cats if hasattr(categories, "cats") else [categories]
        if [str(c) for c in categories] != [category]:
            fail("%r has categories %r, not %r" % (text, categories, category))
        rule = rrule.rrulestr(event["RRULE"].to_ical().decode(),
                              dtstart=datetime.datetime.combine(start, datetime.time()))
        for occurrence in rule.between(datetime.datetime.combine(FIRST, datetime.time()),
                                       datetime.datetime.combine(LAST, datetime.time()),
                                       inc=True):
            dates.add((occurrence.date(), text))
    check_leap_days(dates, "icalendar")
    if dates != expected_dates():
        fail("the dates differ:\n  missing %s\n  extra %s" %
             (sorted(expected_dates() - dates), sorted(dates - expected_dates())))


def check_khal(ics, directory):
    khal, config, env = khal_calendar(directory, "UTC")
    ics_file = os.path.join(directory, "book.ics")
    with open(ics_file, "wb") as out:
        out.write(ics)
    imported = subprocess.run([khal, "-c", config, "import", "--batch", "-a", "book", ics_file],
                              capture_output=True, env=env, stdin=subprocess.DEVNULL)
    if imported.returncode != 0:
        fail("khal import: %s" % imported.stderr.decode(errors="replace"))
    listed = subprocess.run([khal, "-c", config, "list", "-df", "day {date}", "-f", "{title}",
                             FIRST.isoformat(), LAST.isoformat()],
                            capture_output=True, env=env, stdin=subprocess.DEVNULL)
    if listed.returncode != 0:
        fail("khal list: %s" % listed.stderr.decode(errors="replace"))
    dates, day = set(), None
    for line in listed.stdout.decode().splitlines():
        if line.startswith("day "):
            day = datetime.date.fromisoformat(line[4:])
        elif line:
            dates.add((day, line))
    check_leap_days(dates, "khal")
    if dates != expected_dates():
        fail("khal lists other dates:\n  missing %s\n  extra %s" %
             (sorted(expected_dates() - dates), sorted(dates - expected_dates())))


def check_calcurse(ics, directory):
    calcurse = shutil.which("calcurse")
    if calcurse is None:
        skip("calcurse is not installed (Debian: calcurse)")
    data = os.path.join(directory, "calcurse")
    os.mkdir(data)
    ics_file = os.path.join(directory, "book.ics")
    with open(ics_file, "wb") as out:
        out.write(ics)
    imported = subprocess.run([calcurse, "-D", data, "-i", ics_file], capture_output=True,
                              stdin=subprocess.DEVNULL)
    if imported.returncode != 0 or b" 0 skipped" not in imported.stdout:
        fail("calcurse import: %s" % (imported.stdout + imported.stderr).decode(errors="replace"))
    days = (LAST - FIRST).days + 1
    listed = subprocess.run([calcurse, "-D", data, "-Q", "--from", FIRST.strftime("%m/%d/%Y"),
                             "--days", str(days), "--format-recur-event", "%m\\n",
                             "--format-event", "%m\\n"],
                            capture_output=True, stdin=subprocess.DEVNULL)
    if listed.returncode != 0:
        fail("calcurse list: %s" % listed.stderr.decode(errors="replace"))
    dates, day = set(), None
    for line in listed.stdout.decode().splitlines():
        if len(line) == 9 and line.endswith(":"):
            day = datetime.datetime.strptime(line[:8], "%m/%d/%y").date()
        elif line:
            dates.add((day, line))
    check_leap_days(dates, "calcurse")
    if dates != expected_dates():
        fail("calcurse lists other dates:\n  missing %s\n  extra %s" %
             (sorted(expected_dates() - dates), sorted(dates - expected_dates())))


def check_vobject(ics):
    try:
        import vobject
    except ImportError:
        skip("vobject is not installed (Debian: python3-vobject)")
    calendars = list(vobject.readComponents(ics.decode("utf-8"), validate=True))
    if len(calendars) != 1:
        fail("%d calendars" % len(calendars))
    found = set()
    for event in calendars[0].vevent_list:
        start = event.dtstart.value
        found.add((start.month, start.day, event.summary.value, event.categories.value[0]))
    expected = {(month, day, text, category) for _, month, day, category, _, _, text in NOTES}
    if found != expected:
        fail("vobject reads other events:\n  %s\n  %s" % (sorted(found), sorted(expected)))


def expected_records():
    """The notes in the export's order, by day, then as kalvet lists the day (A, B, C)."""
    order = {(1, 1): 0, (2, 29): 1, (3, 15): 2, (5, 1): 3, (7, 1): 4, (7, 2): 5, (12, 31): 6}
    notes = sorted(NOTES, key=lambda note: (order[(note[1], note[2])], note[3]))
    numbers = {}
    records = []
    for _, month, day, category, year, _, text in notes:
        numbers[(month, day)] = numbers.get((month, day), 0) + 1
        records.append([month, day, category, numbers[(month, day)], year, text])
    return records


def check_json(data):
    import json
    notes = json.loads(data.decode("utf-8"))
    keys = ["month", "day", "category", "number", "year", "text"]
    records = [[note[key] for key in keys] for note in notes]
    if records != expected_records():
        fail("json reads other notes:\n  %s\n  %s" % (records, expected_records()))
    jq = shutil.which("jq")
    if jq is None:
        skip("jq is not installed (Debian: jq)")
    result = subprocess.run([jq, "-c", "[.[] | [.month, .day, .category, .number, .year, .text]]"],
                            input=data, capture_output=True)
    if result.returncode != 0:
        fail("jq: %s" % result.stderr.decode(errors="replace"))
    if json.loads(result.stdout.decode("utf-8")) != expected_records():
        fail("jq reads other notes: %s" % result.stdout.decode())


def check_csv(data):
    if not data.endswith(b"\r\n") or b"\n" in data.replace(b"\r\n", b""):
        fail("records do not end in CRLF")
    rows = list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
    if rows[0] != ["month", "day", "category", "number", "year", "text"]:
        fail("header %r" % rows[0])
    expected = [[str(field) for field in record] for record in expected_records()]
    if rows[1:] != expected:
        fail("the records differ:\n  %s\n  %s" % (rows[1:], expected))


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("icalendar", "vobject", "khal", "calcurse",
                                                  "csv", "json"):
        print(__doc__)
        return 2
    consumer, kalvet, export, kalvet_import = sys.argv[1:]
    with tempfile.TemporaryDirectory(prefix="kalvet-consumers-") as directory:
        make_book(kalvet, kalvet_import, directory)
        if consumer == "csv":
            check_csv(run(export, ["--format=csv"], directory))
        elif consumer == "json":
            check_json(run(export, ["--format=json"], directory))
        elif consumer == "vobject":
            check_vobject(run(export, ["--format=ics"], directory))
        else:
            ics = run(export, ["--format=ics"], directory)
            if consumer == "icalendar":
                check_icalendar(ics)
            elif consumer == "calcurse":
                check_calcurse(ics, directory)
            else:
                check_khal(ics, directory)
    print("%s: the events and notes are read as written" % consumer)
    return 0


if __name__ == "__main__":
    sys.exit(main())
