// Building elements without markup strings, so that no text from the broker is ever HTML, and
// changing them in place, so that keyboard focus and a screen reader's place survive a change.
export function el(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === false || value === null || value === undefined) continue;
    if (name === 'text') node.textContent = value;
    else if (name === 'className') node.className = value;
    else if (name.startsWith('data')) node.setAttribute(name.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase()), value);
    else node.setAttribute(name, value === true ? '' : value);
  }
  for (const child of children) if (child !== null && child !== undefined) node.append(child);
  return node;
}

// Writes only what differs: an unchanged text is not announced again, nor a node replaced.
export function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}

export function setAttribute(node, name, value) {
  if (value === null || value === false || value === undefined) {
    if (node.hasAttribute(name)) node.removeAttribute(name);
  } else if (node.getAttribute(name) !== String(value)) {
    node.setAttribute(name, value);
  }
}

export function setClass(node, className) {
  if (node.className !== className) node.className = className;
}

// Makes parent's element children the items' nodes, in order: a node whose key is still
// there is kept and updated, new keys get a node from create, the others go. Nodes move only
// when out of place: moving a node takes the focus away from whatever it holds.
export function syncChildren(parent, items, keyOf, create, update) {
  const keys = new Set(items.map(keyOf));
  const existing = new Map();
  for (const child of [...parent.children]) {
    if (keys.has(child.dataset.key)) existing.set(child.dataset.key, child);
    else child.remove();
  }
  let previous = null;
  for (const item of items) {
    const key = keyOf(item);
    let node = existing.get(key);
    if (!node) {
      node = create(item);
      node.dataset.key = key;
    }
    update(node, item);
    const expected = previous ? previous.nextElementSibling : parent.firstElementChild;
    if (expected !== node) {
      if (previous) previous.after(node);
      else parent.prepend(node);
    }
    previous = node;
  }
}
