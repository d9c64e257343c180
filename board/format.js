// Times as a person at the board reads them.

// How long something stands: "45 s", "12 min", "3 h 05 min", "2 d 4 h".
export function age(ms) {
  const s = Math.max(0, Math.floor(ms / 1000));
  if (s < 60) return `${s} s`;
  const m = Math.floor(s / 60);
  if (m < 60) return `${m} min`;
  const h = Math.floor(m / 60);
  if (h < 48) return `${h} h ${String(m % 60).padStart(2, '0')} min`;
  return `${Math.floor(h / 24)} d ${h % 24} h`;
}

// A duration in seconds from the journal, as vorel-host --history shows it.
export function seconds(value) {
  return typeof value === 'number' ? `${value.toFixed(3)} s` : '';
}
