#!/usr/bin/env python3
"""The program through its real window, as a person uses it: started on a private X display
(Xvfb with a window manager) and driven by keys typed through xdotool. A bookkeeper logs in,
creates a company with a name of their own, takes the sample chart, adds a debtor, enters an
invoice of two lines with typed descriptions and a cash rounding, prints it to PDF under the
name the program proposes, enters a receipt applied to it, prints the trial balance and the
month's profit and loss account and balance sheet, makes a backup and leaves.

Checks: the invoice's PDF holds the company name, both descriptions, the rounding line and the
debtor's terms; the backup archive is in the folder the backup showed; the trial balance
balances; the profit and loss account and the balance sheet are headed with the company's name,
their title and period, and close with the month's profit; the program ends by itself with status 0 and reports no unhandled error.

Everything lives under --work (HOME, TMPDIR, the program directory, the companies); a failed
step leaves a picture of the screen there (FAILED-<step>.png) and the program's output in
program.log. Each check that stands on a mend in progress is gated by an environment variable
SMOKE_CHECK_<NAME> (default 1); 0 reports the check without failing on it.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import DEFAULT_WAIT, StepFailed, XSession, wait_for  # noqa: E402

PASSWORD = "smoke9"
COMPANY_CODE = "SMK"
COMPANY_NAME = "Syarikat Asap Smoke Sdn Bhd"
DEBTOR_CODE = "D300"
DEBTOR_NAME = "Kedai Runcit Ahmad"
DEBTOR_TERMS = "30"
LINES = [("Hand tools set (12 pcs)", "150.12"), ("Delivery to Shah Alam", "200.12")]
# 350.24 rounds to 350.25 in cash: the rounding line is 0.01.
ROUNDING = "0.01"
NET = "350.25"
MAIN = r"^TALLO BREMO .* - "
PACE = float(os.environ.get("SMOKE_PACE", "0.3"))


def gate(name):
    return os.environ.get("SMOKE_CHECK_" + name, "1") != "0"


class Smoke:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.failures = []
        self.notes = []
        self.step_name = "start"
        self.shot_no = 0

    # --- the private world --------------------------------------------------------------------

    def prepare(self):
        if os.path.isdir(self.work):
            shutil.rmtree(self.work)
        os.makedirs(self.work)
        self.home = os.path.join(self.work, "home")
        self.tmp = os.path.join(self.work, "tmp")
        self.progdir = os.path.join(self.work, "program")
        self.startco = os.path.join(self.work, "start")
        self.newco = os.path.join(self.work, "companies", "smoke")
        self.backupdir = os.path.join(self.work, "backups")
        for d in (self.home, self.tmp, self.startco, os.path.dirname(self.newco)):
            os.makedirs(d)
        # The program directory is the executable's own: a copy of the build's, the program
        # itself linked, so that the company list it keeps is this run's alone.
        source = os.path.dirname(os.path.abspath(self.args.program))
        os.makedirs(self.progdir)
        for entry in os.listdir(source):
            if entry.lower().endswith(".lck"):
                continue  # the build's own lock file
            src, dst = os.path.join(source, entry), os.path.join(self.progdir, entry)
            if os.path.isdir(src):
                shutil.copytree(src, dst)
            elif entry == os.path.basename(self.args.program):
                try:
                    os.link(src, dst)
                except OSError:
                    shutil.copy2(src, dst)
            else:
                shutil.copy2(src, dst)
        self.program = os.path.join(self.progdir, os.path.basename(self.args.program))
        env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
        env.update(HOME=self.home, TMPDIR=self.tmp, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8",
                   XDG_RUNTIME_DIR=self.tmp, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        # A sanitizer build reports errors as a failing end; leaks are left to the tests that
        # carry the suppressions of the libraries underneath (Qt, fontconfig).
        asan = [o for o in env.get("ASAN_OPTIONS", "").split(":") if o and not o.startswith("detect_leaks")]
        env["ASAN_OPTIONS"] = ":".join(asan + ["detect_leaks=0"])
        self.log = open(os.path.join(self.work, "session.log"), "w")
        self.x = XSession(self.work, self.log)
        self.x.start(env)

    # --- steps --------------------------------------------------------------------------------

    def shot(self, label):
        self.shot_no += 1
        path = os.path.join(self.work, "%02d-%s.png" % (self.shot_no, label))
        try:
            self.x.screenshot(path)
        except Exception as e:  # a picture is help, never the failure itself
            print("smoke: no screenshot: %s" % e, flush=True)
        return path

    def run_step(self, name, fn):
        self.step_name = name
        started = time.monotonic()
        print("smoke: %s ..." % name, flush=True)
        try:
            fn()
        except Exception as e:
            path = os.path.join(self.work, "FAILED-%s.png" % name)
            try:
                self.x.screenshot(path)
                where = " (screen: %s)" % path
            except Exception as shot_error:
                where = " (no screenshot: %s)" % shot_error
            windows = ", ".join(repr(t) for t in self.x.titles()) if self.x.env else ""
            raise StepFailed("step '%s' failed: %s%s; windows: %s" % (name, e, where, windows)) from e
        if self.args.shots:
            self.shot(name)
        print("smoke: %s done in %.1fs" % (name, time.monotonic() - started), flush=True)

    def check(self, gate_name, ok, what):
        if ok:
            print("smoke: check ok: %s" % what, flush=True)
        elif gate_name and not gate(gate_name):
            self.notes.append("check off (SMOKE_CHECK_%s=0): %s" % (gate_name, what))
            print("smoke: CHECK FAILS (not counted, SMOKE_CHECK_%s=0): %s" % (gate_name, what), flush=True)
        else:
            self.failures.append(what)
            print("smoke: CHECK FAILED: %s" % what, flush=True)

    # --- small helpers --------------------------------------------------------------------------

    def alive(self):
        if self.proc.poll() is not None:
            raise StepFailed("the program ended (status %s); see %s" % (self.proc.returncode, self.proglog_path))

    def no_complaint(self, expected):
        """A warning or error box the step did not ask for fails the step at once."""
        if expected and re.search(expected, "Warning") and re.search(expected, "Error"):
            return
        for _, title in self.x.windows(r"^(Warning|Error)$"):
            if not (expected and re.search(expected, title)):
                raise StepFailed("the program says something went wrong (a %r box)" % title)

    def window(self, title, timeout=DEFAULT_WAIT):
        """Waits for a window with that title to be shown and hold the keyboard; its id."""
        def there():
            self.alive()
            self.no_complaint(title)
            return self.x.windows(title)
        wait_for("a window titled /%s/" % title, there, timeout)
        return self.x.wait_active(title, timeout)

    def closed(self, wid):
        def gone():
            self.alive()
            self.no_complaint(None)
            return wid not in [w for w, _ in self.x.windows(".")]
        wait_for("window %s (%r) to close" % (wid, self.x.title(wid)), gone)

    def keys(self, *keys):
        for k in keys:
            self.x.key(k)
            if k.startswith("alt+"):
                # A person's pace after an accelerator: the program moves the keyboard to the
                # field or window it names a moment later than the keys that follow arrive
                # (see the report on the debtor form), so the next keys wait that moment.
                time.sleep(PACE)

    def type(self, text):
        self.x.type(text)

    def replace(self, text):
        """Replaces the focused field's text by what is typed; the keyboard stays there."""
        self.keys("ctrl+a")
        self.type(text)

    def fill(self, text):
        """Replaces the focused field's text by what is typed, then Tab (the field's check runs)."""
        self.keys("ctrl+a")
        self.type(text)
        self.keys("Tab")

    def answer(self, title, key="Return"):
        """Answers the message box with that title (Information, Confirm, ...)."""
        wid = self.window(title)
        self.keys(key)
        self.closed(wid)

    def close(self, title):
        """Closes the window with that title by Esc, as its Close or Cancel button does."""
        wid = self.window(title)
        self.keys("Escape")
        self.closed(wid)

    def new_file(self, folder, pattern, before):
        """Waits for a file whose name matches pattern (any case) to appear in folder, whole."""
        def found():
            self.alive()
            self.no_complaint(None)
            for name in os.listdir(folder):
                path = os.path.join(folder, name)
                if re.search(pattern, name, re.I) and path not in before and os.path.getsize(path) > 0:
                    return path
            return None
        return wait_for("a file /%s/ in %s" % (pattern, folder), found)

    def files_under(self, top):
        out = set()
        for d, _, names in os.walk(top):
            out.update(os.path.join(d, n) for n in names)
        return out

    # --- the flow -------------------------------------------------------------------------------

    def start_program(self):
        self.proglog_path = os.path.join(self.work, "program.log")
        self.proglog = open(self.proglog_path, "w")
        self.proc = self.x.spawn([self.program], self.startco, self.proglog)

    def login(self, first=True):
        """The log-in of a company's supervisor; the first one sets a new password, twice."""
        access = self.window(r"^Module Access Verification$")
        self.type("a")
        self.keys("Tab")
        self.type("a")
        self.keys("Return")
        if first:
            # The new password is asked over the log-in dialog, which closes afterwards.
            for _ in range(2):
                wid = self.window(r"^Change Password$")
                self.type(PASSWORD)
                self.keys("Return")
                self.closed(wid)
        self.closed(access)

    def first_login(self):
        self.login()
        self.window(MAIN)

    def new_company(self):
        self.window(MAIN)
        self.keys("alt+k", "c")
        self.window(r"^Manage Company Data Selection List$")
        self.keys("alt+a")
        self.window(r"^Adding Company Selection Data \(Count: 1\)")
        self.fill(COMPANY_CODE)    # code
        self.keys("Tab")           # the year end as proposed
        self.fill(COMPANY_NAME)    # the company's name, typed
        self.fill(self.newco)      # its folder
        self.keys("alt+v")
        self.answer(r"^Information$")  # the company's files are made
        self.close(r"^Adding Company Selection Data \(Count: 2\)")
        # The list stands on the company just added: Select switches to it with a log-in.
        self.window(r"^Manage Company Data Selection List$")
        self.keys("alt+s")
        self.login()
        self.window(MAIN)
        # The caption names the company now in use: the new one, by the name typed.
        def named():
            return any(t.lower().endswith(" - " + COMPANY_NAME.lower()) for t in self.x.titles())
        try:
            wait_for("the caption to name the company", named, timeout=60)
        except StepFailed:
            pass
        self.check("COMPANY_NAME", named(), "the main window's caption names the company %r (%s)"
                   % (COMPANY_NAME, [t for t in self.x.titles() if re.search(MAIN, t)]))

    def sample_chart(self):
        self.window(MAIN)
        self.keys("alt+g", "l")
        self.window(r"^Manage General Ledger Codes$")
        self.keys("alt+m")
        self.answer(r"^Confirm$", "alt+y")
        self.close(r"^Manage General Ledger Codes$")

    def debtor(self):
        self.window(MAIN)
        self.keys("alt+d", "d")
        self.window(r"^Manage Debtors$")
        self.keys("alt+a")
        self.window(r"^Adding Debtor's Data \(Count: 1\)")
        # Tab within a block, the label's accelerator across blocks, and every accelerator
        # pressed from an edit: one pressed while a drop-down holds the keyboard goes astray
        # (see the report).
        self.fill(DEBTOR_CODE)          # the code holds the keyboard first; Tab goes to the name
        self.fill(DEBTOR_NAME)          # then the address, three lines, then the postcode
        for line in ("12 Jalan Kenanga", "Taman Melawati", "Kuala Lumpur"):
            self.fill(line)
        self.replace("53100")           # the postcode
        self.keys("alt+1")              # telephone 1
        self.replace("+603-4108 1234")
        self.keys("alt+o")              # the contact, then the e-mail below it
        self.fill("Ahmad")
        self.replace("ahmad@kedai.com.my")
        self.keys("alt+r")              # terms (days)
        self.replace(DEBTOR_TERMS)
        self.keys("alt+v")
        self.close(r"^Adding Debtor's Data \(Count: 2\)")
        self.close(r"^Manage Debtors$")

    def invoice(self):
        self.window(MAIN)
        self.keys("alt+d", "i")
        self.window(r"^Manage Debtors' Invoices$")
        self.keys("alt+a")
        self.window(r"^Adding Debtors' Invoices \(Count: 1\)")
        self.fill(DEBTOR_CODE)
        self.keys("alt+a")
        for n, (description, price) in enumerate(LINES, start=1):
            self.window(r"^Adding Sales Invoice Details \(Count: %d\)" % n)
            self.keys("alt+s")
            self.fill("!NS")            # the non-stock item
            self.keys("alt+m")
            self.fill(description)
            self.keys("alt+q")
            self.fill("1")
            self.keys("alt+u")
            self.fill(price)
            self.keys("alt+v")
        self.close(r"^Adding Sales Invoice Details \(Count: %d\)" % (len(LINES) + 1))
        self.window(r"^Adding Debtors' Invoices \(Count: 1\)")
        self.keys("alt+v")
        self.answer(r"^Information$")   # the invoice number assigned
        self.close(r"^Adding Debtors' Invoices \(Count: 2\)")

    def print_invoice(self):
        self.window(r"^Manage Debtors' Invoices$")
        before = self.files_under(self.work)
        self.keys("alt+p")
        self.window(r"^Print Invoices")
        self.keys("alt+f")              # to a file, under the name proposed
        self.keys("alt+p")
        self.invoice_pdf = self.new_file(self.newco, r"\.pdf$", before)
        self.answer(r"^Information$")   # where the file went
        self.close(r"^Print Invoices")
        self.close(r"^Manage Debtors' Invoices$")

    def receipt(self):
        self.window(MAIN)
        self.keys("alt+g", "t")
        self.window(r"^Manage GL Transactions$")
        self.keys("alt+a")
        self.window(r"^Adding GL Transactions \(Count: 1\)")
        self.keys("alt+y")
        self.type("4")                  # 4 - Receipt
        self.keys("Tab", "alt+e")
        self.fill("Received from " + DEBTOR_NAME)
        self.keys("alt+a")
        self.window(r"^Adding GL Transaction Details \(Count: 1\)")
        self.keys("alt+g")
        self.fill("03100")              # the bank
        self.keys("alt+d")
        self.fill(NET)
        self.keys("alt+v")
        self.window(r"^Adding GL Transaction Details \(Count: 2\)")
        self.keys("alt+g")
        self.fill("DL")                 # the debtors' control: the balance is offered
        self.keys("alt+v")
        self.close(r"^Adding GL Transaction Details \(Count: 3\)")
        # The control line's applications: the debtor's open invoices, applied automatically.
        wid = self.window(r"^Adding GL Transactions \(Count: 1\)")
        # The control line, the second of the lines' grid, is chosen by a click: no key reaches
        # the grid (see the report). Then Apply.
        self.x.click(wid, 60, 360)
        self.keys("alt+l")
        self.window(r"^Manage Invoice Applications$")
        self.keys("alt+i")
        self.window(r"^Code Selection for Debtors' Data$")
        self.keys("End", "alt+s")       # the last debtor: ours
        wid = self.window(r"^Select Unpaid Invoices For %s$" % re.escape(DEBTOR_NAME))
        self.keys("alt+y", "alt+v")
        self.closed(wid)
        self.close(r"^Manage Invoice Applications$")
        self.window(r"^Adding GL Transactions \(Count: 1\)")
        self.keys("alt+v")
        self.answer(r"^Information$")   # the transaction number assigned
        self.close(r"^Adding GL Transactions \(Count: 2\)")
        self.close(r"^Manage GL Transactions$")

    def trial_balance(self):
        self.window(MAIN)
        before = self.files_under(self.work)
        self.keys("alt+g", "r", "t")
        self.window(r"^Print Trial Balance$")
        self.keys("alt+f", "alt+p")
        self.tb_pdf = self.new_file(self.newco, r"\.pdf$", before)
        self.answer(r"^Information$")
        self.close(r"^Print Trial Balance$")

    def statements(self):
        """The month's profit and loss account and balance sheet, each to a PDF under the name the
        program proposes; Esc closes each dialog (close)."""
        self.pl_pdf = self.statement_pdf("p", r"^Print Profit and Loss Account$")
        self.bs_pdf = self.statement_pdf("b", r"^Print Balance Sheet$")

    def statement_pdf(self, key, title):
        self.window(MAIN)
        before = self.files_under(self.work)
        self.keys("alt+g", "r", key)
        self.window(title)
        self.keys("alt+f", "alt+p")
        pdf = self.new_file(self.newco, r"\.pdf$", before)
        self.answer(r"^Information$")
        self.close(title)
        return pdf

    def backup(self):
        self.window(MAIN)
        self.before_backup = self.files_under(self.work)
        self.keys("alt+f", "b")
        self.window(r"^Backup Data Files$")
        # Start at once, by its accelerator, without leaving the file name: the archive goes into
        # the folder shown, the current company's own.
        self.keys("alt+s")
        self.archive = self.new_file(self.newco, r"\.zip$", self.before_backup)
        self.answer(r"^Information$")
        self.close(r"^Backup Data Files$")

    def exit_program(self):
        self.window(MAIN)
        self.keys("alt+f", "x")
        self.window(r"^Confirm$")
        self.keys("alt+y")
        wait_for("the program to end", lambda: self.proc.poll() is not None)
        if self.proc.returncode != 0:
            raise StepFailed("the program ended with status %s; see %s" % (self.proc.returncode, self.proglog_path))

    def flow(self):
        self.run_step("start", self.start_program)
        self.run_step("login", self.first_login)
        self.run_step("new-company", self.new_company)
        self.run_step("sample-chart", self.sample_chart)
        self.run_step("debtor", self.debtor)
        self.run_step("invoice", self.invoice)
        self.run_step("print-invoice", self.print_invoice)
        self.check_invoice()
        self.run_step("receipt", self.receipt)
        self.run_step("trial-balance", self.trial_balance)
        self.check_trial_balance()
        self.run_step("statements", self.statements)
        self.check_statements()
        self.run_step("backup", self.backup)
        self.check_backup()
        self.run_step("exit", self.exit_program)

    # --- checks ---------------------------------------------------------------------------------

    def pdf_text(self, path):
        r = subprocess.run(["pdftotext", "-layout", path, "-"], stdout=subprocess.PIPE, text=True,
                           errors="replace")
        return r.stdout

    def check_invoice(self):
        text = self.pdf_text(self.invoice_pdf)
        with open(os.path.join(self.work, "invoice.txt"), "w") as f:
            f.write(text)
        folded = " ".join(text.split()).lower()
        self.check("COMPANY_NAME", COMPANY_NAME.lower() in folded,
                   "the invoice names the company %r (invoice.txt)" % COMPANY_NAME)
        for description, _ in LINES:
            self.check("DESCRIPTIONS", description.lower() in folded,
                       "the invoice holds the typed description %r" % description)
        self.check("ROUNDING", re.search(r"rounding[^\n]*\b%s\b" % re.escape(ROUNDING), text, re.I) is not None,
                   "the invoice prints its rounding line (%s)" % ROUNDING)
        self.check("TERMS", re.search(r"terms\s+%s\s+days" % DEBTOR_TERMS, text, re.I) is not None,
                   "the invoice prints the debtor's terms (%s days)" % DEBTOR_TERMS)
        self.check(None, NET in text, "the invoice's net total is %s" % NET)

    def check_trial_balance(self):
        text = self.pdf_text(self.tb_pdf)
        with open(os.path.join(self.work, "trialbalance.txt"), "w") as f:
            f.write(text)
        m = re.search(r"Grand Total\s+([\d,]+\.\d\d)\s+([\d,]+\.\d\d)", text)
        self.check(None, m is not None and m.group(1) == m.group(2) and m.group(1) == NET,
                   "the trial balance balances at %s (%s)" % (NET, m.group(0) if m else "no Grand Total line"))

    def check_statements(self):
        # A company in its first month: the whole profit is the month's, and a year ago it had none.
        for name, pdf, lines in (
                ("profitloss", self.pl_pdf, ["PROFIT AND LOSS ACCOUNT", "FOR THE MONTH ENDED",
                                             "NET PROFIT/(LOSS) FOR THE MONTH/PERIOD %s %s" % (NET, NET)]),
                ("balancesheet", self.bs_pdf, ["BALANCE SHEET", "AS AT", "Current Year Previous Year",
                                               "Net Profit / (Loss) For The Period %s 0.00" % NET])):
            text = self.pdf_text(pdf)
            with open(os.path.join(self.work, name + ".txt"), "w") as f:
                f.write(text)
            squeezed = " ".join(text.split())
            self.check(None, COMPANY_NAME.lower() in squeezed.lower(),
                       "the %s names the company %r (%s.txt)" % (name, COMPANY_NAME, name))
            for line in lines:
                self.check(None, line in squeezed, "the %s prints %r (%s.txt)" % (name, line, name))

    def check_backup(self):
        import zipfile
        elsewhere = sorted(p for p in self.files_under(self.work) - self.before_backup
                           if p.lower().endswith(".zip") and p != self.archive)
        self.check("BACKUP_FOLDER", os.path.dirname(self.archive) == self.newco and not elsewhere,
                   "the archive is in the folder shown, the company's own (%s; others: %s)" % (self.archive, elsewhere))
        with zipfile.ZipFile(self.archive) as z:
            names = [n.lower() for n in z.namelist()]
        self.check(None, "sales.dat" in names and "gledger.dat" in names,
                   "the archive holds the company's tables (%d files)" % len(names))

    def final_checks(self):
        errors = [os.path.join(d, "ERROR.LST") for d in (self.startco, self.newco)]
        for e in errors:
            self.check(None, not os.path.exists(e), "no unhandled error reported (%s)" % e)

    def run(self):
        try:
            self.prepare()
            self.flow()
            self.final_checks()
        except StepFailed as e:
            self.failures.append(str(e))
            print("smoke: " + str(e), flush=True)
        except Exception:
            self.failures.append("smoke script error in step '%s':\n%s" % (self.step_name, traceback.format_exc()))
            print(self.failures[-1], flush=True)
        finally:
            if getattr(self, "x", None):
                self.x.close()
        for n in self.notes:
            print("smoke: note: " + n)
        if self.failures:
            print("smoke: FAILED (%d): %s" % (len(self.failures), "; ".join(self.failures)))
            print("smoke: pictures and logs in %s" % self.work)
            return 1
        print("smoke: passed")
        return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", required=True, help="the tallobremo executable of a build")
    ap.add_argument("--work", required=True, help="a folder of its own (emptied first)")
    ap.add_argument("--shots", action="store_true", help="a picture of the screen after every step")
    args = ap.parse_args()
    return Smoke(args).run()


if __name__ == "__main__":
    sys.exit(main())
