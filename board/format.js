// Times as a person at the board reads them: local time, with the zone where a time stands
// alone.
const pad = (n) => String(n).padStart(2, '0');

// How long something stands: "45 s", "12 min", "3 h 05 min", "2 d 4 h".
export function age(ms) {
  const s = Math.max(0, Math.floor(ms / 1000));
  if (s < 60) return `${s} s`;
  const m = Math.floor(s / 60);
  if (m < 60) return `${m} min`;
  const h = Math.floor(m / 60);
  if (h < 48) return `${h} h ${pad(m % 60)} min`;
  return `${Math.floor(h / 24)} d ${h % 24} h`;
}

// A duration in seconds from the journal, as vorel-host --history shows it.
export function seconds(value) {
  return typeof value === 'number' ? `${value.toFixed(3)} s` : '';
}

// "10:42:07", local.
export function clock(ms) {
  const d = new Date(ms);
  return `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}

// The local zone's offset from UTC at that moment: "UTC+01:00", "UTC-05:00", "UTC".
export function zone(ms) {
  const minutes = -new Date(ms).getTimezoneOffset();
  if (minutes === 0) return 'UTC';
  const a = Math.abs(minutes);
  return `UTC${minutes < 0 ? '-' : '+'}${pad(Math.floor(a / 60))}:${pad(a % 60)}`;
}

// "2026-12-14 11:42:07 UTC+01:00": a time of the journal, local with its zone.
export function localTime(ms) {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${clock(ms)} ${zone(ms)}`;
}

// "10:42:07" today, "2026-12-13 10:42" on another day: when something was raised.
export function when(ms, now = Date.now()) {
  const d = new Date(ms);
  if (d.toDateString() === new Date(now).toDateString()) return clock(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

// The browser's zone by name, for the history's caption: "Europe/Berlin".
export function zoneName() {
  return Intl.DateTimeFormat().resolvedOptions().timeZone || zone(Date.now());
}
