;;; lists.scm -- small list utilities used by stats.scm
;;; Plain R5RS Scheme; load this file before stats.scm.

;; (range 2 5) => (2 3 4)
(define (range from to)
  (define (build i acc)
    (if (< i from)
        acc
        (build (- i 1) (cons i acc))))
  (build (- to 1) '()))

;; (flatten '(1 (2 (3)) 4)) => (1 2 3 4)
(define (flatten tree)
  (define (walk node acc)
    (cond ((null? node) acc)
          ((pair? node) (walk (car node) (walk (cdr node) acc)))
          (else (cons node acc))))
  (walk tree '()))

(define fold-left
  (lambda (combine init lst)
    (if (null? lst)
        init
        (fold-left combine (combine init (car lst)) (cdr lst)))))

(define sum
  (lambda (numbers) (fold-left + 0 numbers)))

(define (filter keep? lst)
  (cond ((null? lst) '())
        ((keep? (car lst)) (cons (car lst) (filter keep? (cdr lst))))
        (else (filter keep? (cdr lst)))))

;; Parity of a list's length without counting it.
(define (even-length? lst)
  (if (null? lst) #t (odd-length? (cdr lst))))

(define (odd-length? lst)
  (if (null? lst) #f (even-length? (cdr lst))))

;; Quicksort.  The two predicate makers are local helpers.
(define (sort-numbers lst)
  (define (below pivot) (lambda (x) (< x pivot)))
  (define (at-or-above pivot) (lambda (x) (>= x pivot)))
  (if (or (null? lst) (null? (cdr lst)))
      lst
      (let ((pivot (car lst))
            (others (cdr lst)))
        (append (sort-numbers (filter (below pivot) others))
                (list pivot)
                (sort-numbers (filter (at-or-above pivot) others))))))
