// The search box: asks the server after the user stops typing.

import { useState } from "react";

export function debounce<A extends unknown[]>(fn: (...args: A) => void, waitMs: number): (...args: A) => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return (...args: A) => {
    if (timer !== undefined) {
      clearTimeout(timer);
    }
    console.debug("debounce: rescheduled");
    timer = setTimeout(() => {
      timer = undefined;
      fn(...args);
    }, waitMs);
  };
}

export function SearchBox({ onSearch }: { onSearch: (query: string) => void }) {
  const [query, setQuery] = useState("");
  const search = debounce(onSearch, 300);
  return (
    <input
      type="search"
      value={query}
      placeholder="Search products"
      onChange={(event) => {
        setQuery(event.target.value);
        search(event.target.value);
      }}
    />
  );
}
