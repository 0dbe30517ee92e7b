"""Debounce calls: only the last call within the quiet period runs."""
import asyncio
from typing import Any, Awaitable, Callable, Optional


class AsyncDebouncer:
    def __init__(self, action: Callable[..., Awaitable[Any]], delay: float) -> None:
        self._action = action
        self._delay = delay
        self._pending: Optional[asyncio.Task] = None

    async def _later(self, *args: Any) -> None:
        await asyncio.sleep(self._delay)
        await self._action(*args)

    def trigger(self, *args: Any) -> None:
        if self._pending is not None and not self._pending.done():
            self._pending.cancel()
        self._pending = asyncio.ensure_future(self._later(*args))

    def cancel(self) -> bool:
        return self._pending is not None and self._pending.cancel()


def delay_calls(action: Callable[..., Awaitable[Any]], delay: float) -> AsyncDebouncer:
    return AsyncDebouncer(action, delay)
