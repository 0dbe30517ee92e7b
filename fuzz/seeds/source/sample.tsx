import React, { useState } from "react";

export function Counter({ start }: { start: number }) {
  const [count, setCount] = useState(start);
  const items = [1, 2, 3].map((n) => <li key={n}>{n * count}</li>);
  return (
    <div className="counter" onClick={() => setCount(count + 1)}>
      <span>{count > 3 ? "many" : "few"}</span>
      <ul>{items}</ul>
    </div>
  );
}

export const Label = (props: { text: string }) => <b>{props.text}</b>;
