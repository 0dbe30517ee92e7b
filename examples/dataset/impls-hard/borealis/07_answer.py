import threading


class Debouncer:
    def __init__(self, func, wait_seconds):
        self.func = func
        self.wait_seconds = wait_seconds
        self.timer = None
        self.lock = threading.Lock()

    def call(self, *args):
        with self.lock:
            if self.timer is not None:
                self.timer.cancel()
            self.timer = threading.Timer(self.wait_seconds, self.func, args)
            self.timer.start()

    def cancel(self):
        with self.lock:
            if self.timer is not None:
                self.timer.cancel()
                self.timer = None


def delay_calls(func, wait_seconds):
    return Debouncer(func, wait_seconds)
