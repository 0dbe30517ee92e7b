import threading


def delay_calls(wait):
    def decorator(fn):
        timer = None

        def debounced(*args, **kwargs):
            nonlocal timer
            if timer is not None:
                timer.cancel()
            timer = threading.Timer(wait, fn, args, kwargs)
            timer.start()

        debounced.cancel = lambda: timer and timer.cancel()
        return debounced
    return decorator
