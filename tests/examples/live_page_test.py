"""The live example in a headless Chromium: values sent into the patch appear in the page
without a reload, and the page's controls set values that reach the patch's print modules. The
patch runs with a key for set requests, which the page takes from its own address; opened
without it, the page says that its values were not taken and where the key goes.

usage: live_page_test.py SOURCE_DIR BINARY_DIR"""

import json
import os
import sys
import tempfile

from example_support import SKIP, Browser, Process, fetch, find_chromium, free_port, \
    patch_on_port, wait_until

# Bounds on waits only, wide enough for a loaded machine (sanitizer builds run beside other
# tests); how soon a value shows is counted in the page's polls, not in seconds.
WAIT_SECONDS = 15

# Counts the page's polls as they start (the script calls the global fetch each time), and
# records the count at the moment a cell first shows a wanted text.
COUNT_POLLS = """(() => {
    window.polls = 0;
    const original = window.fetch;
    window.fetch = (url, ...rest) => {
        if (url == '/h') window.polls++;
        return original(url, ...rest);
    };
    window.shownAtPoll = {};
    window.watchCell = (id, text) => {
        const cell = document.getElementById(id);
        const note = () => {
            if (cell.textContent == text && !(id in window.shownAtPoll))
                window.shownAtPoll[id] = window.polls;
        };
        note();
        new MutationObserver(note).observe(cell, {childList: true, characterData: true,
                                                  subtree: true});
    };
})()"""

failures = []
SET_KEY = "live-page-key-01234"


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)
    return condition


def main():
    source, binary = sys.argv[1], sys.argv[2]
    chromium = find_chromium()
    if chromium is None:
        print("skipped: chromium is not installed")
        return SKIP

    port = free_port()
    with tempfile.TemporaryDirectory(prefix="pm-live-") as folder:
        patch_file = os.path.join(folder, "live.json")
        with open(patch_file, "w", encoding="utf-8") as f:
            json.dump(patch_on_port(os.path.join(source, "examples/live/live.json"), port), f)
        errors = os.path.join(folder, "stderr.txt")
        # In the repository root, as the README runs it: the template's file name is relative.
        with Process([os.path.join(binary, "bin/patchhost"), "--set-key", SET_KEY, patch_file],
                     cwd=source, stderr_path=errors) as host:
            url = f"http://127.0.0.1:{port}/h?key={SET_KEY}"
            page = wait_until(lambda: fetch(url), 10)
            if not check(page and 'id="i0"' in page, f"the patch serves no live page: {page!r}"):
                return 1
            # The whole template arrived: the page must not be cut at the server's limit.
            check(page.rstrip().endswith("</script>"), "the served page is cut short")
            with Browser(chromium, url) as browser:
                run_in_browser(browser, host, url)
                run_without_key(browser, host, f"http://127.0.0.1:{port}/h")
            # Nor with the widest value texts there are: the script would break in the browser.
            wide = "w" * 60
            for command in ("int_0 -2147483648", "int_1 -2147483648", "real_0 -1e300",
                            "string_0 " + wide):
                host.send("send server." + command)
            check(host.wait_for_line("show_string_0 string " + wide, WAIT_SECONDS),
                  "the wide string did not reach the patch")
            page = fetch(url) or ""
            check(page.rstrip().endswith("</script>"),
                  f"the page with the widest values is cut short: {page[-80:]!r}")
            code = host.quit()
            check(code == 0, f"patchhost ended with {code}")
        with open(errors, encoding="utf-8", errors="replace") as f:
            # A "$" or backslash in the page's script would show here as an unknown reference.
            complaints = [line for line in f
                          if line.startswith(("error", "patchhost:", "Unknown variable"))]
            check(complaints == [], f"patchhost complained: {complaints}")
    print("failures:", len(failures))
    return 1 if failures else 0


def shown(browser, id_):
    return browser.evaluate(f"document.getElementById('{id_}').textContent")


def page_is_live(browser, url):
    """True once the page's script reports live. The first load can be refused when it meets
    the server busy (a browser may open a spare connection beside it); load it again then."""
    if browser.evaluate("location.href").startswith("chrome-error:"):
        browser.call("Page.navigate", url=url)
        return False
    return browser.evaluate("(document.getElementById('state') || {}).textContent") == "live"


def run_in_browser(browser, host, url):
    state = wait_until(lambda: page_is_live(browser, url), WAIT_SECONDS, step=0.2)
    if not check(state, "the page never reports live"):
        return
    # Survives only as long as the document does: a reload would drop it.
    browser.evaluate("window.sameDocument = true")
    browser.evaluate(COUNT_POLLS)

    # A value sent into the server reaches its output (synchOutputsWithInputs), which the print
    # module shows at once, and the page within two polls of that.
    browser.evaluate("watchCell('i0', '5')")
    host.send("send server.int_0 5")
    check(host.wait_for_line("show_int_0 int 5", WAIT_SECONDS),
          "show_int_0 did not print the sent value")
    polls_before = browser.evaluate("window.polls")
    appeared = wait_until(lambda: browser.evaluate("'i0' in window.shownAtPoll"), WAIT_SECONDS)
    if check(appeared, f"int_0 = 5 never showed in the page: {shown(browser, 'i0')!r}"):
        polls = browser.evaluate("window.shownAtPoll.i0") - polls_before
        check(polls <= 2, f"int_0 = 5 showed only after {polls} polls")
    check(browser.evaluate("document.getElementById('slide').value") == "5",
          "the slider does not follow int_0")

    # The form's set button: each filled field is one item of one set request. A string is
    # stored as the browser sends it, percent-encoded, and the page shows it decoded.
    browser.evaluate("""(() => {
        const form = document.getElementById('f');
        form.elements.i1.value = '7';
        form.elements.r0.value = '2.5';
        form.elements.s0.value = 'hi there';
        form.querySelector('button').click();
    })()""")
    for line in ("show_int_1 int 7", "show_real_0 real 2.5", "show_string_0 string hi%20there"):
        check(host.wait_for_line(line, WAIT_SECONDS),
              f"no {line!r} on standard output: {host.output()}")
    for id_, text in (("i1", "7"), ("r0", "2.500000"), ("s0", "hi there")):
        check(wait_until(lambda: shown(browser, id_) == text, WAIT_SECONDS),
              f"{id_} = {text} set from the form not in the page: {shown(browser, id_)!r}")

    # The slider sets int_0 when it is let go.
    browser.evaluate("""(() => {
        const slide = document.getElementById('slide');
        slide.value = '42';
        slide.dispatchEvent(new Event('change'));
    })()""")
    check(host.wait_for_line("show_int_0 int 42", WAIT_SECONDS),
          "the slider's value did not reach the patch")
    check(wait_until(lambda: shown(browser, "i0") == "42", WAIT_SECONDS),
          "the slider's value does not come back in the page")

    check(browser.evaluate("window.sameDocument === true"), "the page was reloaded")
    check(browser.exceptions() == [], f"the page threw: {browser.exceptions()}")
    check(browser.evaluate("document.getElementById('state').textContent") == "live",
          "the page does not report live at the end")
    check(shown(browser, "refused") == "", f"values taken, and yet: {shown(browser, 'refused')!r}")


def run_without_key(browser, host, url):
    """Opened without the key, the page's set requests are refused; the page says so, and where
    the key goes."""
    browser.call("Page.navigate", url=url)
    if not check(wait_until(lambda: page_is_live(browser, url), WAIT_SECONDS, step=0.2),
                 "the page without the key never reports live"):
        return
    browser.evaluate("""(() => {
        const slide = document.getElementById('slide');
        slide.value = '9';
        slide.dispatchEvent(new Event('change'));
    })()""")
    told = wait_until(lambda: shown(browser, "refused"), WAIT_SECONDS)
    check(told and "set requests need its key" in told and "/h?key=KEY" in told,
          f"the page does not say that its values were refused: {told!r}")
    check(not host.wait_for_line("show_int_0 int 9", 1), "a set request without the key set int_0")


if __name__ == "__main__":
    sys.exit(main())
