! Crout LU factorisation with implicit partial pivoting, and the substitution that uses it.
module lu
  implicit none
contains

  subroutine lufact(a, n, np, piv, parity)
    integer, intent(in) :: n, np
    double precision, intent(inout) :: a(np, np)
    integer, intent(out) :: piv(n)
    double precision, intent(out) :: parity
    double precision :: rowscale(100), m, s, t, tbest, held, r
    integer :: i, j, k, p
    character(len=128) :: reply

    parity = 1.0d0
    do i = 1, n
      m = 0.0d0
      do j = 1, n
        if (abs(a(i, j)) > m) m = abs(a(i, j))
      end do
      if (m == 0.0d0) then
        write (*, '(a,a)') 'singular matrix.', char(13)
        read (*, '(a)', end=10, err=10) reply
10      return
      end if
      rowscale(i) = 1.0d0 / m
    end do

    do j = 1, n
      do i = 1, j - 1
        s = a(i, j)
        do k = 1, i - 1
          s = s - a(i, k) * a(k, j)
        end do
        a(i, j) = s
      end do
      tbest = 0.0d0
      p = j
      do i = j, n
        s = a(i, j)
        do k = 1, j - 1
          s = s - a(i, k) * a(k, j)
        end do
        a(i, j) = s
        t = rowscale(i) * abs(s)
        if (t >= tbest) then
          p = i
          tbest = t
        end if
      end do
      if (p /= j) then
        do k = 1, n
          held = a(p, k)
          a(p, k) = a(j, k)
          a(j, k) = held
        end do
        parity = -parity
        rowscale(p) = rowscale(j)
      end if
      piv(j) = p
      if (j < n) then
        if (a(j, j) == 0.0d0) a(j, j) = 1.0d-20
        r = 1.0d0 / a(j, j)
        do i = j + 1, n
          a(i, j) = a(i, j) * r
        end do
      end if
    end do
    if (a(n, n) == 0.0d0) a(n, n) = 1.0d-20
  end subroutine lufact

  subroutine lusolve(a, n, np, piv, b)
    integer, intent(in) :: n, np
    double precision, intent(in) :: a(np, np)
    integer, intent(in) :: piv(n)
    double precision, intent(inout) :: b(n)
    integer :: i, ii, j, l
    double precision :: s

    ii = 0
    do i = 1, n
      l = piv(i)
      s = b(l)
      b(l) = b(i)
      if (ii /= 0) then
        do j = ii, i - 1
          s = s - a(i, j) * b(j)
        end do
      else if (s /= 0.0d0) then
        ii = i
      end if
      b(i) = s
    end do
    do i = n, 1, -1
      s = b(i)
      do j = i + 1, n
        s = s - a(i, j) * b(j)
      end do
      b(i) = s / a(i, i)
    end do
  end subroutine lusolve

end module lu
